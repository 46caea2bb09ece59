#include <windows.h>

#include "platform/text_decoding.h"

// GBK goes through code page 936 one well-formed unit at a time, so a byte pair that the
// code page lacks becomes U+FFFD rather than the code page's default character. The
// four-byte BMP part of GB18030 is a table that only code page 54936 holds; where the
// system lacks it, that part stays U+FFFD.

namespace quarn::platform {

std::optional<char32_t> gb18030_character(std::string_view sequence) {
  const UINT code_page = sequence.size() == 4 ? 54936 : 936;
  wchar_t wide[4];
  int n =
      MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, sequence.data(), static_cast<int>(sequence.size()), wide, 4);
  if (n == 1) return static_cast<char32_t>(wide[0]);
  if (n == 2 && wide[0] >= 0xD800 && wide[0] <= 0xDBFF && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF) {
    return 0x10000 + ((static_cast<char32_t>(wide[0]) - 0xD800) << 10) + (static_cast<char32_t>(wide[1]) - 0xDC00);
  }
  return std::nullopt;
}

}  // namespace quarn::platform
