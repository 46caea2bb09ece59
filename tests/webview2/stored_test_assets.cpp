/*
 * Compresses the test page and its script into zlib streams on the first call, then hands every
 * caller a span over the same two assets.
 */
#include "stored_test_assets.h"

#include <zlib.h>

#include <array>
#include <string>

namespace quarn::host::webview2::testing {
namespace {

// One zlib stream (RFC 1950), as the Windows build stores its documents.
std::string stored(const std::string& text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
            static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
  // compress2 has lowered size from the worst-case bound to the bytes written; uncut, zero bytes
  // would trail the stream.
  packed.resize(size);
  return packed;
}

}  // namespace

std::span<const EmbeddedAsset> test_assets() {
  static const std::string index = stored(kIndexHtml);
  static const std::string app = stored(kAppJs);
  // Static because the returned span only points into this array.
  static const std::array<EmbeddedAsset, 2> assets{{{"/index.html", index}, {"/assets/app.js", app}}};
  return assets;
}

}  // namespace quarn::host::webview2::testing
