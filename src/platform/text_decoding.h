#pragma once

#include <string>
#include <string_view>

namespace quarn::platform {

// Decodes console output to UTF-8 by its byte-order mark (UTF-8, UTF-16LE, UTF-16BE; the
// mark itself is dropped), otherwise as GBK. Malformed sequences become U+FFFD; never fails.
std::string decode_console_output(std::string_view bytes);

}  // namespace quarn::platform
