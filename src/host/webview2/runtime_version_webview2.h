#pragma once

#include <string_view>

namespace quarn::host::webview2 {

// The oldest runtime that registers custom schemes (ICoreWebView2EnvironmentOptions4, SDK
// 1.0.1587.40): an older one ignores the registration and quarn://app/ shows an error page.
inline constexpr const wchar_t* kOldestRuntimeVersion = L"110.0.1587.40";

// Whether the runtime's version string ("110.0.1587.40", a channel's name may follow after
// a space) is at least `oldest`; a string without a version is not.
bool runtime_at_least(std::wstring_view version, std::wstring_view oldest);

}  // namespace quarn::host::webview2
