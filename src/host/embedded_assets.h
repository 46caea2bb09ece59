#pragma once

#include <span>
#include <string_view>

namespace quarn::host {

// One interface document stored in the executable, compressed the way the build stores
// them (host/asset_storage.h: Brotli, or zlib in the Windows build), keyed by its absolute
// path ("/index.html", "/assets/index-1a2b.js").
struct EmbeddedAsset {
  std::string_view path;
  std::string_view compressed;
};

// The documents compiled into this executable (generated at build time from ui/dist).
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace quarn::host
