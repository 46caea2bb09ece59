#pragma once

#include <memory>

#include "bridge/result.h"
#include "host/host_config.h"

namespace quarn {
class Dispatcher;
}

namespace quarn::host {

// The desktop window host: windows showing the interface documents, the command bridge
// to `dispatcher`, events, and the dialog, notification and path facilities. Lives on the
// main thread. The engine-neutral HostCore (host_core.h) around the engine of this build
// (platform_host.h), put together in window_host.cpp.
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
