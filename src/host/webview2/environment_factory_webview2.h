#pragma once

#include <functional>

#include "bridge/result.h"
#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// CreateCoreWebView2EnvironmentWithOptions with the browser folder left to the runtime.
using EnvironmentFactory = std::function<HRESULT(PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>;
// GetAvailableCoreWebView2BrowserVersionString with the browser folder left to the
// runtime: the installed runtime's version ("110.0.1587.40", a channel's name may follow),
// freed with CoTaskMemFree.
using VersionQuery = std::function<HRESULT(LPWSTR* version)>;

// The loader's calls the engine makes before it has an environment, and the seam where the
// tests put their fake of the runtime.
struct RuntimeLoader {
  EnvironmentFactory create_environment;
  VersionQuery available_version;  // empty: the version is not checked
};

// The calls of WebView2Loader.dll beside the executable (loaded once, kept for the
// process's life), or why they cannot be had.
Result<RuntimeLoader> load_runtime_loader();

}  // namespace quarn::host::webview2
