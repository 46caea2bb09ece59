#pragma once

#include <string>
#include <string_view>

namespace quarn {

// Decoders to UTF-8 by the WHATWG Encoding Standard: every malformed part becomes one
// U+FFFD (for UTF-8 one per maximal bad subsequence); they never fail.

// Console output of a Windows program: by its byte-order mark (UTF-8, UTF-16LE,
// UTF-16BE; the mark itself is dropped), otherwise as GBK.
std::string decode_console_output(std::string_view bytes);

std::string decode_utf8_lossy(std::string_view bytes);
std::string decode_utf16(std::string_view bytes, bool big_endian);
// GBK as the WHATWG gb18030 decoder reads it; the characters of its two- and four-byte
// sequences come from the platform's table (platform/text_decoding.h).
std::string decode_gbk(std::string_view bytes);

}  // namespace quarn
