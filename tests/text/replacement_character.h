#pragma once

#include <string>

namespace quarn {

// U+FFFD in UTF-8: what lossy decoding puts for bytes that are not text.
inline const std::string R = "\xEF\xBF\xBD";

}  // namespace quarn
