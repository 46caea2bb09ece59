#pragma once

#include <webkit2/webkit2.h>

#include "host/asset_catalog.h"

namespace quarn::host::gtk {

// Serves quarn://app/<path> from `catalog`, decompressing each document on request.
// `catalog` must outlive `context`.
void register_asset_scheme(WebKitWebContext* context, const AssetCatalog& catalog);

}  // namespace quarn::host::gtk
