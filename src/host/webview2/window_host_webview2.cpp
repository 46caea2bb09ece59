// The window host of the Windows build: the engine-neutral core driving the WebView2
// engine.
#include <memory>

#include "host/host_core.h"
#include "host/webview2/engine_webview2.h"
#include "host/window_host.h"

namespace quarn::host {

struct WindowHost::Impl {
  explicit Impl(HostConfig config, Dispatcher& dispatcher) {
    config.automation = false;
    core = std::make_shared<HostCore>(std::move(config), dispatcher, engine);
  }

  // Declared before the core, so the core (and the answers it holds) goes first.
  webview2::WebView2Engine engine;
  std::shared_ptr<HostCore> core;
};

WindowHost::WindowHost(HostConfig config, Dispatcher& dispatcher)
    : impl_(std::make_unique<Impl>(std::move(config), dispatcher)) {}

WindowHost::~WindowHost() = default;

Status WindowHost::run() {
  if (Status started = impl_->core->start(); !started) return started;
  impl_->core->run();
  return {};
}

}  // namespace quarn::host
