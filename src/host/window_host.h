#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "host/embedded_assets.h"
#include "host/window_description.h"

namespace quarn {
class Dispatcher;
}

namespace quarn::host {

// A square RGBA picture, rows top to bottom, 4 bytes a pixel.
struct WindowIcon {
  int size = 0;
  std::span<const unsigned char> rgba;
};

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
  // Accept a WebDriver session (test builds only).
  bool automation = false;
};

// The desktop window host: windows showing the interface documents, the command bridge
// to `dispatcher`, events, and the dialog, notification and path facilities. Lives on the
// main thread. The engine-neutral HostCore (host_core.h) with one engine per platform.
class WindowHost {
 public:
  WindowHost(HostConfig config, Dispatcher& dispatcher);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Creates the configured windows and runs the event loop until the last window has
  // closed; a failure when the host cannot start.
  Status run();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quarn::host
