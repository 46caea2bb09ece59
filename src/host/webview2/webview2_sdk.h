#pragma once

// The WebView2 SDK's interfaces with what they need of Windows. Every file of the engine
// includes the SDK through here. mingw-w64's MIDL_INTERFACE carries no uuid, so nothing
// here uses __uuidof or IID_PPV_ARGS: interfaces are asked for with the header's IID_
// constants.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <objbase.h>
#include <windows.h>

#include "WebView2.h"

namespace quarn::host::webview2 {

// The oldest runtime that has everything of the SDK the engine is built against
// (Microsoft.Web.WebView2 1.0.2903.40), as WebView2EnvironmentOptions.h would set it.
inline constexpr const wchar_t* kTargetBrowserVersion = L"131.0.2903.40";

}  // namespace quarn::host::webview2
