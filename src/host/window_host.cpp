#include "host/window_host.h"

#include "host/automation_engine.h"
#include "host/host_core.h"
#include "host/platform_host.h"

namespace quarn::host {

// The members are destroyed in reverse order: the core (and the answers it holds) first,
// then the automation wrapper, then the platform's engine and notifier it calls.
struct WindowHost::Impl {
  PlatformHost platform;
  std::unique_ptr<AutomationEngine> automation;
  std::shared_ptr<HostCore> core;
};

WindowHost::WindowHost(HostConfig config, Dispatcher& dispatcher) : impl_(std::make_unique<Impl>()) {
  impl_->platform = make_platform_host(config);
  Engine* engine = impl_->platform.engine.get();
  Notifier* notifier = impl_->platform.notifier.get();
  if (impl_->platform.enable_automation) {
    impl_->automation = std::make_unique<AutomationEngine>(*engine, *notifier);
    engine = impl_->automation.get();
    notifier = impl_->automation.get();
  } else {
    config.automation = false;
  }
  impl_->core = std::make_shared<HostCore>(std::move(config), dispatcher, *engine, *notifier);
  if (impl_->automation) impl_->automation->attach(*impl_->core);
}

WindowHost::~WindowHost() = default;

Status WindowHost::run() {
  if (Status started = impl_->core->start(); !started) return started;
  if (impl_->automation && impl_->core->config().automation) impl_->platform.enable_automation(*impl_->automation);
  impl_->core->run();
  return {};
}

}  // namespace quarn::host
