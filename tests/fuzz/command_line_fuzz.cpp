// Windows command-line quoting: the input is a program name and arguments separated by NUL
// bytes (a command line cannot hold one). The line we build reads back, by the documented
// rules, as exactly that program and those arguments.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/windows_argv.h"
#include "platform/command_line_quoting.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      parts.emplace_back();
    } else {
      parts.back() += static_cast<char>(data[i]);
    }
  }
  const std::string program = parts.front();
  const std::vector<std::string> args(parts.begin() + 1, parts.end());

  for (const std::string& arg : args) {
    const std::string quoted = quarn::platform::quote_windows_argument(arg);
    FUZZ_CHECK(quarn::testing::windows_argv("p " + quoted) == (std::vector<std::string>{"p", arg}));
  }
  // A program name cannot hold a double quote; it is a file name.
  if (program.find('"') != std::string::npos) return 0;
  std::vector<std::string> expected = parts;
  FUZZ_CHECK(quarn::testing::windows_argv(quarn::platform::windows_command_line(program, args)) == expected);
  return 0;
}
