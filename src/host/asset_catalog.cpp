/*
 * Finds embedded documents by request path and MIME types by file extension. The constructor
 * indexes the assets once; resolve then normalizes a path and tries exact lookups, from the path
 * itself to more general fallbacks. The index stores pointers to the caller's assets rather than
 * copies, so that array must outlive the catalog and the pointers it returns.
 */
#include "host/asset_catalog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>

namespace quarn::host {

AssetCatalog::AssetCatalog(std::span<const EmbeddedAsset> assets, DiagnosticSink diagnostics)
    : diagnostics_(std::move(diagnostics)) {
  // emplace does not overwrite, so when two assets share a path the first one is kept.
  for (const EmbeddedAsset& asset : assets) assets_.emplace(std::string(asset.path), &asset);
}

const EmbeddedAsset* AssetCatalog::find(const std::string& path) const {
  auto found = assets_.find(path);
  return found == assets_.end() ? nullptr : found->second;
}

const EmbeddedAsset* AssetCatalog::resolve(std::string_view request_path) const {
  // Without a "?" or "#" the search yields npos, and substr then takes the whole path.
  std::string path(request_path.substr(0, request_path.find_first_of("?#")));
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path == "/") path = "/index.html";

  if (const EmbeddedAsset* asset = find(path)) return asset;
  if (diagnostics_) diagnostics_("asset " + path + " not found, trying fallbacks");

  // "/log-window" leads to "/log-window.html", "/log-window/index.html" and "/index.html"; a path
  // already ending in a slash does not get a second one.
  std::string directory = path.back() == '/' ? path : path + "/";
  for (const std::string& candidate : {path + ".html", directory + "index.html", std::string("/index.html")}) {
    if (const EmbeddedAsset* asset = find(candidate)) return asset;
  }
  return nullptr;
}

std::string_view mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"svg", "image/svg+xml"},
      {"json", "application/json"},
      {"png", "image/png"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"txt", "text/plain"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
  }};
  std::string_view name = path.substr(0, path.find_first_of("?#"));
  // Directories are dropped before looking for the dot, so "/v1.2/readme" counts as having no
  // extension instead of "2/readme".
  std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Only the text after the last dot counts, in lower case: "app.min.JS" gives "js" and so
  // "text/javascript".
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : kTypes) {
    if (known == extension) return type;
  }
  return "application/octet-stream";
}

void write_to_standard_error(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace quarn::host
