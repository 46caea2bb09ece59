#pragma once

// UTF-8 inside the program, UTF-16 at the Win32 boundary. Windows files only.

#include <string>
#include <string_view>

namespace quarn::platform {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

// The system's description of a Win32 error code, in UTF-8, without the trailing line
// break that FormatMessage adds.
std::string system_error_text(unsigned long code);

}  // namespace quarn::platform
