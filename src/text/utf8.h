#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quarn {

// One step of reading strict UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF): a character, or the bytes that cannot form one.
struct Utf8Step {
  enum class Kind { Character, Invalid, Incomplete };
  Kind kind;
  char32_t code_point;  // a Character's
  // Bytes taken: the character's length; for Invalid the maximal subpart (1 to 3 bytes
  // that begin a character but cannot finish it); for Incomplete the rest of the text.
  std::size_t length;
};

// Reads the character that starts at `index` (< bytes.size()).
Utf8Step read_utf8(std::string_view bytes, std::size_t index);

// Success when `bytes` is strict UTF-8; otherwise the first fault:
//   "invalid utf-8 sequence of N bytes from index I"  (N: the bytes that cannot start or
//                                                      continue a character, 1 to 3)
//   "incomplete utf-8 byte sequence from index I"     (the text ends inside a character)
Status check_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// The largest cut position <= `limit` that does not split a multi-byte sequence that
// begins within the three bytes before `limit`. Returns `limit` when there is nothing
// to keep whole (or when keeping it whole would leave nothing before the cut).
std::size_t utf8_cut_position(std::string_view bytes, std::size_t limit);

// Appends the UTF-8 form of one code point (U+0000 to U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace quarn
