/*
 * Unpacks stored documents by handing their bytes to the Brotli decoder.
 */
#include "host/asset_storage.h"

#include "host/brotli_decoder.h"

namespace quarn::host {

Result<std::string> unpack_stored_asset(std::string_view stored) { return brotli_decompress(stored); }

}  // namespace quarn::host
