#pragma once

#include <string_view>

namespace quarn {

// Whether a code point has the Unicode White_Space property.
bool is_unicode_space(char32_t code_point);

// Trims Unicode white space from both ends of UTF-8 text. A malformed sequence is not
// white space: trimming stops at it.
std::string_view trim_unicode(std::string_view text);

}  // namespace quarn
