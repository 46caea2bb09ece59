/*
 * Answers a request in three steps, each able to fail: check the origin, look up the document,
 * unpack it. The origin check comes first because the lookup cuts the origin's length off the
 * address.
 */
#include "host/asset_response.h"

#include "host/asset_storage.h"
#include "host/origin_policy.h"

namespace quarn::host {

Result<AssetResponse> serve_asset(const AssetCatalog& catalog, std::string_view uri) {
  if (!is_application_uri(uri, kEmbeddedOrigin)) return fail("asset not found");
  // What follows the origin: "", "/path...", "?query" or "#fragment".
  const EmbeddedAsset* asset = catalog.resolve(uri.substr(kEmbeddedOrigin.size()));
  if (!asset) return fail("asset not found");
  auto body = unpack_stored_asset(asset->compressed);
  if (!body) return fail("asset " + std::string(asset->path) + " is damaged: " + body.error());
  // The type follows the document found, not the request: "/log-window" answered by "/index.html"
  // is "text/html".
  return AssetResponse{std::move(*body), std::string(mime_type_for(asset->path))};
}

}  // namespace quarn::host
