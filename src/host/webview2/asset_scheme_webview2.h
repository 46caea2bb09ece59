#pragma once

#include "host/asset_catalog.h"
#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// Every request of the application's scheme reaches the handler, which refuses what is
// not the application's (AddWebResourceRequestedFilter).
inline constexpr const wchar_t* kAssetFilter = L"quarn://*";

// Answers one WebResourceRequested event from the embedded documents: the document with
// its type, or 404 with the reason for an address the catalog refuses.
HRESULT answer_asset_request(const AssetCatalog& catalog, ICoreWebView2Environment* environment,
                             ICoreWebView2WebResourceRequestedEventArgs* args);

}  // namespace quarn::host::webview2
