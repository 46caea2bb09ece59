#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/embedded_assets.h"

namespace quarn::host {

// Finds the interface document for a request path. Lookup order: the path, the path +
// ".html", the path + "/index.html", then "/index.html" (which is what serves client-side
// routes such as "/log-window"). "/" means "/index.html"; a query or fragment is ignored.
class AssetCatalog {
 public:
  // Receives one line when the first lookup of a request misses.
  using DiagnosticSink = std::function<void(const std::string& line)>;

  explicit AssetCatalog(std::span<const EmbeddedAsset> assets, DiagnosticSink diagnostics = {});

  // The asset that serves `request_path`, or nullptr when not even "/index.html" exists.
  const EmbeddedAsset* resolve(std::string_view request_path) const;

  std::size_t size() const { return assets_.size(); }

 private:
  const EmbeddedAsset* find(const std::string& path) const;

  std::map<std::string, const EmbeddedAsset*, std::less<>> assets_;
  DiagnosticSink diagnostics_;
};

// The MIME type for a document path, by its extension; "application/octet-stream" when
// the extension is not known.
std::string_view mime_type_for(std::string_view path);

// Writes the diagnostic line to standard error.
void write_to_standard_error(const std::string& line);

}  // namespace quarn::host
