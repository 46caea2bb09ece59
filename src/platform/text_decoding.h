#pragma once

#include <string>
#include <string_view>

namespace quarn::platform {

// Decodes console output to UTF-8 by its byte-order mark (UTF-8, UTF-16LE, UTF-16BE; the
// mark itself is dropped), otherwise as GBK. Malformed sequences become U+FFFD; never fails.
// Platform-neutral (text_decoding.cpp); only decode_gbk() differs per platform.
std::string decode_console_output(std::string_view bytes);

// GBK as the WHATWG Encoding Standard decodes it (its gb18030 decoder) to UTF-8.
// Malformed sequences become U+FFFD; never fails. One file per platform.
std::string decode_gbk(std::string_view bytes);

// The WHATWG UTF-8 and UTF-16 decoders (no byte-order mark handling), to UTF-8.
std::string decode_utf8(std::string_view bytes);
std::string decode_utf16(std::string_view bytes, bool big_endian);

}  // namespace quarn::platform
