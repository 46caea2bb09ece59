// The window host of the Linux build: the engine-neutral core driving the GTK engine.
// Compiled into each executable, so that only the automation build (QUARN_AUTOMATION_SUPPORT,
// quarn-gui-e2e) links WebDriver automation and the automation host operations.
#include <memory>

#include "host/gtk/engine_gtk.h"
#include "host/host_core.h"
#include "host/window_host.h"
#ifdef QUARN_AUTOMATION_SUPPORT
#include "host/automation_engine.h"
#include "host/gtk/automation_gtk.h"
#endif

namespace quarn::host {

struct WindowHost::Impl {
  explicit Impl(HostConfig config, Dispatcher& dispatcher) {
#ifdef QUARN_AUTOMATION_SUPPORT
    core = std::make_shared<HostCore>(std::move(config), dispatcher, automation);
    automation.add_operations(core->operations());
#else
    config.automation = false;
    core = std::make_shared<HostCore>(std::move(config), dispatcher, engine);
#endif
  }

  // Declared before the core, so the core (and the answers it holds) goes first.
  gtk::GtkEngine engine;
#ifdef QUARN_AUTOMATION_SUPPORT
  AutomationEngine automation{engine};
#endif
  std::shared_ptr<HostCore> core;
};

WindowHost::WindowHost(HostConfig config, Dispatcher& dispatcher)
    : impl_(std::make_unique<Impl>(std::move(config), dispatcher)) {}

WindowHost::~WindowHost() = default;

Status WindowHost::run() {
  if (Status started = impl_->core->start(); !started) return started;
#ifdef QUARN_AUTOMATION_SUPPORT
  if (impl_->core->config().automation) gtk::enable_automation(impl_->engine, *impl_->core);
#endif
  impl_->core->run();
  return {};
}

}  // namespace quarn::host
