#pragma once

#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quarn::host {

// Decodes a complete Brotli stream; a failure when the input is corrupt or ends before
// the stream does.
Result<std::string> brotli_decompress(std::string_view compressed);

}  // namespace quarn::host
