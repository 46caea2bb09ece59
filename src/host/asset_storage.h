#pragma once

#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quarn::host {

// How this build stores the interface documents in the executable, undone: Brotli where
// the build has libbrotlidec (asset_storage_brotli.cpp), zlib in the Windows build, for
// which Debian has no Brotli (asset_storage_zlib.cpp). tools/embed-assets packs them the
// same way. A failure when the stored bytes are damaged.
Result<std::string> unpack_stored_asset(std::string_view stored);

}  // namespace quarn::host
