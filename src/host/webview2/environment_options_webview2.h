#pragma once

#include <string>

#include "host/webview2/com_object.h"

namespace quarn::host::webview2 {

// The options the environment is created with: the application's scheme registered as a
// secure scheme with an authority ("quarn://app/..."), so its documents have an origin of
// their own as under WebKitGTK. WebView2EnvironmentOptions.h needs WRL, which mingw-w64
// lacks: these are the engine's own small COM objects.
ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(const std::wstring& scheme);

}  // namespace quarn::host::webview2
