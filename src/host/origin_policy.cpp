#include "host/origin_policy.h"

namespace quarn::host {

bool is_application_uri(std::string_view uri, std::string_view origin) {
  if (origin.empty() || uri.substr(0, origin.size()) != origin) return false;
  if (uri.size() == origin.size()) return true;
  char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::optional<std::string> resolve_window_url(std::string_view url, std::string_view origin, std::string& error) {
  if (url.empty()) return std::string(origin) + "/";
  if (url.front() == '/') {
    if (url.size() > 1 && url[1] == '/') {  // "//host/..." would leave the application
      error = "window url " + std::string(url) + " is not part of the application";
      return std::nullopt;
    }
    return std::string(origin) + std::string(url);
  }
  std::size_t colon = url.find(':');
  std::size_t slash = url.find_first_of("/?#");
  bool has_scheme = colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash);
  if (!has_scheme) return std::string(origin) + "/" + std::string(url);
  if (is_application_uri(url, origin)) return std::string(url);
  error = "window url " + std::string(url) + " is not part of the application";
  return std::nullopt;
}

}  // namespace quarn::host
