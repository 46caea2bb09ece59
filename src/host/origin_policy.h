#pragma once

#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quarn::host {

// Where the application's own documents come from: the embedded documents, or the
// development server in a development build.
inline constexpr std::string_view kEmbeddedOrigin = "quarn://app";
inline constexpr std::string_view kDevServerOrigin = "http://localhost:3000";

// True when `uri` belongs to `origin` exactly: the origin followed by the end, "/", "?"
// or "#" (so neither "quarn://app.evil/" nor "quarn://app@evil/" passes).
bool is_application_uri(std::string_view uri, std::string_view origin);

// Whether a web view may navigate to `uri`: the application's own documents, and the
// empty documents about:blank and about:srcdoc (they hold nothing and take their
// creator's origin). Every engine refuses every other navigation.
bool is_navigation_allowed(std::string_view uri, std::string_view origin);

// The address to load for a window URL given by the interface: a route such as "/" or
// "/log-window?batch_num=2" is resolved against `origin`; an absolute address is kept only
// when it belongs to `origin`.
Result<std::string> resolve_window_url(std::string_view url, std::string_view origin);

}  // namespace quarn::host
