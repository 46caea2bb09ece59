#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn::platform {

// One argument quoted so that CommandLineToArgvW (and the C runtime's parser) give it
// back unchanged: left bare when it is non-empty and holds no space, tab, line break or
// double quote; otherwise wrapped in double quotes, with each quote escaped and each run
// of backslashes before a quote or before the closing quote doubled.
std::string quote_windows_argument(std::string_view argument);

// A whole Windows command line: the program, then each argument quoted as above. The
// program name follows the parser's rule for the first element (no escapes: quoted when
// it holds a space or tab, or is empty); a program name cannot contain a double quote.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& args);

}  // namespace quarn::platform
