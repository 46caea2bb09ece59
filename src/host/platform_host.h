#pragma once

#include <functional>
#include <memory>

#include "host/host_config.h"
#include "host/host_engine.h"
#include "host/notifier.h"

namespace quarn::host {

class AutomationEngine;

// The parts of the window host that belong to one platform. WindowHost (window_host.cpp)
// puts them together with the core and owns their lifetimes.
struct PlatformHost {
  std::unique_ptr<Engine> engine;
  std::unique_ptr<Notifier> notifier;
  // The automation build's WebDriver support, switched on once the host has started when
  // the configuration asks for it. Empty in the application's normal build, which then
  // has no AutomationEngine either.
  std::function<void(AutomationEngine& automation)> enable_automation;
};

// Made by the engine of this build, in the one file of the engine compiled into each
// executable (gtk/platform_host_gtk.cpp).
PlatformHost make_platform_host(const HostConfig& config);

}  // namespace quarn::host
