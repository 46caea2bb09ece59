// The test executable's entry: runs GoogleTest, or one helper mode when asked through
// "--helper=MODE" as its first argument or the environment variable (for a copy started
// without arguments, as the driver installer is).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "windows_test_support.h"

#include <shellapi.h>  // after windows.h

namespace {

using namespace quarn::windows_test;

std::string env_text(const wchar_t* name) {
  wchar_t value[32768];
  DWORD n = GetEnvironmentVariableW(name, value, 32768);
  return n == 0 ? std::string() : to_utf8(std::wstring(value, n));
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

void write_all(HANDLE handle, const std::string& bytes) {
  DWORD written = 0;
  if (!bytes.empty()) WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The arguments as the system's own parser splits this process's command line.
std::vector<std::string> own_arguments() {
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(to_utf8(list[i]));
  LocalFree(list);
  return args;
}

int run_helper(const std::string& mode, const std::vector<std::string>& args) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (mode == "echo-args") {
    write_all(out, quarn::Json(args).dump());
    return 0;
  }
  if (mode == "wait-stdin") {
    // Reads its input to the end, then says so: alive for as long as the pipe is open.
    write_all(out, "waiting\n");
    char buffer[256];
    DWORD got = 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
    write_all(out, "input ended\n");
    return 0;
  }
  if (mode == "hello") {
    write_all(out, "hello\n");
    return 0;
  }
  if (mode == "program") {
    // Plays an installer or pnputil: output bytes and exit code from the environment.
    // Each stream's bytes, repeated, the two streams taking turns (so a reader that
    // drains one pipe to its end before the other would stall the child).
    std::string repeat = env_text(L"QUARN_HELPER_REPEAT");
    int times = repeat.empty() ? 1 : std::stoi(repeat);
    std::string out_bytes = from_hex(env_text(L"QUARN_HELPER_STDOUT_HEX"));
    std::string err_bytes = from_hex(env_text(L"QUARN_HELPER_STDERR_HEX"));
    for (int i = 0; i < times; ++i) {
      write_all(out, out_bytes);
      write_all(err, err_bytes);
    }
    std::string code = env_text(L"QUARN_HELPER_EXIT");
    ExitProcess(code.empty() ? 0u : static_cast<UINT>(std::stoul(code, nullptr, 0)));
  }
  write_all(err, "unknown helper mode " + mode + "\n");
  return 99;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = own_arguments();
  if (!args.empty() && args[0].rfind("--helper=", 0) == 0) {
    std::string mode = args[0].substr(9);
    args.erase(args.begin());
    return run_helper(mode, args);
  }
  if (std::string mode = env_text(kHelperVariable); !mode.empty()) return run_helper(mode, args);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
