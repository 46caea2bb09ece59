#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/embedded_assets.h"
#include "host/window_description.h"

namespace quarn::host {

// A square RGBA picture, rows top to bottom, 4 bytes a pixel.
struct WindowIcon {
  int size = 0;
  std::span<const unsigned char> rgba;
};

// What the application tells its window host once, at start.
struct HostConfig {
  std::string product_name;
  std::string version;
  // The reverse-domain application identifier: desktop notifications are sent under it.
  std::string identifier;
  std::vector<WindowDescription> windows;  // created at start; the first is the template for new windows
  std::span<const EmbeddedAsset> assets;
  WindowIcon icon;
  // Where the local store (localStorage) persists; nothing: kept in memory only.
  std::optional<std::filesystem::path> storage_directory;
  // Load documents from the development server instead of the embedded assets.
  bool dev_server = false;
  // The interface language the user chose last ("zh-CN", "en", ...): the language of the
  // texts an engine shows when it fails before any page does.
  std::string language = "en";
  // Accept a WebDriver session (test builds only).
  bool automation = false;
};

}  // namespace quarn::host
