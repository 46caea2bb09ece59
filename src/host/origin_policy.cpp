/*
 * Decides which addresses count as the application's own, by comparing text against the origin
 * without parsing or normalising the address. Navigation checks and window URLs both rest on the
 * same prefix test, so a change to it affects both.
 */
#include "host/origin_policy.h"

namespace quarn::host {

bool is_application_uri(std::string_view uri, std::string_view origin) {
  // An empty origin would be a prefix of every address, so it matches nothing.
  if (origin.empty() || uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool is_navigation_allowed(std::string_view uri, std::string_view origin) {
  return is_application_uri(uri, origin) || uri == "about:blank" || uri == "about:srcdoc";
}

Result<std::string> resolve_window_url(std::string_view url, std::string_view origin) {
  const auto outside = [&] { return fail("window url " + std::string(url) + " is not part of the application"); };
  if (url.empty()) return std::string(origin) + "/";
  if (url.front() == '/') {
    if (url.size() > 1 && url[1] == '/') return outside();  // "//host/..." would leave the application
    return std::string(origin) + std::string(url);
  }
  std::size_t colon = url.find(':');
  std::size_t slash = url.find_first_of("/?#");
  // A colon counts as a scheme only before any '/', '?' or '#': "log?at=1:2" is a route,
  // "mailto:x" is not.
  bool has_scheme = colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash);
  if (!has_scheme) return std::string(origin) + "/" + std::string(url);
  if (is_application_uri(url, origin)) return std::string(url);
  return outside();
}

}  // namespace quarn::host
