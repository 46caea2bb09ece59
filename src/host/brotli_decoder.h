#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::host {

// Decodes a complete Brotli stream. Nothing, with `error` set, when the input is corrupt
// or ends before the stream does.
std::optional<std::string> brotli_decompress(std::string_view compressed, std::string& error);

}  // namespace quarn::host
