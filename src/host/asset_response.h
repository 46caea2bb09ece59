#pragma once

#include <string>
#include <string_view>

#include "bridge/result.h"
#include "host/asset_catalog.h"

namespace quarn::host {

// What the application's scheme answers for one request.
struct AssetResponse {
  std::string body;
  std::string mime_type;
};

// The answer to a request for `uri` of the embedded documents (kEmbeddedOrigin): the
// document the catalog finds for its path, decompressed, with its type. A failure, whose
// text the engine fails the request with, for an address outside the origin, a path
// without a document, or a damaged document.
Result<AssetResponse> serve_asset(const AssetCatalog& catalog, std::string_view uri);

}  // namespace quarn::host
