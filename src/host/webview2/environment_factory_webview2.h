#pragma once

#include <functional>

#include "bridge/result.h"
#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// CreateCoreWebView2EnvironmentWithOptions with the browser folder left to the runtime:
// the one call the engine makes before it has an environment, and the seam where the
// tests put their fake of the runtime.
using EnvironmentFactory = std::function<HRESULT(PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;

// The factory of WebView2Loader.dll beside the executable (loaded once, kept for the
// process's life), or why it cannot be had.
Result<EnvironmentFactory> load_environment_factory();

}  // namespace quarn::host::webview2
