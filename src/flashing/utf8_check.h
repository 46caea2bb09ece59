#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn {

// "" when `bytes` is strict UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). Otherwise a description of the first fault:
//   "invalid utf-8 sequence of N bytes from index I"  (N: the bytes that cannot start or
//                                                      continue a character, 1 to 3)
//   "incomplete utf-8 byte sequence from index I"     (the text ends inside a character)
std::string describe_utf8_fault(std::string_view bytes);

// The largest cut position <= `limit` that does not split a multi-byte sequence that
// begins within the three bytes before `limit`. Returns `limit` when there is nothing
// to keep whole (or when keeping it whole would leave nothing before the cut).
std::size_t utf8_cut_position(std::string_view bytes, std::size_t limit);

}  // namespace quarn
