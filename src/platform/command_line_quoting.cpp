#include "platform/command_line_quoting.h"

namespace quarn::platform {

std::string quote_windows_argument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argument);
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n backslashes give n; the odd one escapes the quote itself.
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      // Backslashes not before a quote are taken literally.
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // Before the closing quote every backslash must be doubled, or it would escape it.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  std::string line;
  if (program.empty() || program.find_first_of(" \t") != std::string_view::npos) {
    line = "\"" + std::string(program) + "\"";
  } else {
    line = std::string(program);
  }
  for (const std::string& arg : args) {
    line += ' ';
    line += quote_windows_argument(arg);
  }
  return line;
}

}  // namespace quarn::platform
