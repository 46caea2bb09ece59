#pragma once

#include <optional>
#include <string_view>

namespace quarn::platform {

// The character of one whole GB18030 sequence: two bytes (lead 0x81-0xFE, then 0x40-0x7E
// or 0x80-0xFE) or four bytes of the BMP part (lead, digit, 0x81-0xFE, digit); nothing
// when the platform's table has none. The framing around it is text/decoding.cpp's.
std::optional<char32_t> gb18030_character(std::string_view sequence);

}  // namespace quarn::platform
