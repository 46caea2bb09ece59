#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarn::host {

// Where the application's own documents come from: the embedded documents, or the
// development server in a development build.
inline constexpr std::string_view kEmbeddedOrigin = "quarn://app";
inline constexpr std::string_view kDevServerOrigin = "http://localhost:3000";

// True when `uri` belongs to `origin` exactly: the origin followed by the end, "/", "?"
// or "#" (so neither "quarn://app.evil/" nor "quarn://app@evil/" passes).
bool is_application_uri(std::string_view uri, std::string_view origin);

// The address to load for a window URL given by the interface: a route such as "/" or
// "/log-window?batch_num=2" is resolved against `origin`; an absolute address is kept only
// when it belongs to `origin`. Nothing, with `error` set, otherwise.
std::optional<std::string> resolve_window_url(std::string_view url, std::string_view origin, std::string& error);

}  // namespace quarn::host
