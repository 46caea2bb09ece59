#pragma once

// A reference reading of a Windows command line by the documented rules of
// CommandLineToArgvW and the C runtime, in portable code, for checking our quoting where
// the real parser does not exist (the Windows suite checks against the real one under Wine).

#include <string>
#include <string_view>
#include <vector>

namespace quarn::testing {

inline std::vector<std::string> windows_argv(std::string_view line) {
  std::vector<std::string> argv;
  std::size_t i = 0;
  const auto blank = [&](std::size_t at) { return at < line.size() && (line[at] == ' ' || line[at] == '\t'); };

  // The program name: up to the next quote when it opens with one, else up to a blank; no
  // escapes.
  std::string program;
  if (i < line.size() && line[i] == '"') {
    for (++i; i < line.size() && line[i] != '"'; ++i) program += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && !blank(i); ++i) program += line[i];
  }
  argv.push_back(program);

  for (;;) {
    while (blank(i)) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
      std::size_t backslashes = 0;
      while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // 2n backslashes and a quote: n backslashes and a delimiter; 2n+1: n and a quote.
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2 == 1) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes is one literal quote, and the quotes go on
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < line.size() && (quoted || !blank(i))) arg += line[i++];
      }
    }
    argv.push_back(arg);
  }
  return argv;
}

}  // namespace quarn::testing
