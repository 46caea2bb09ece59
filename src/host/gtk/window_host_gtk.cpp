#include <memory>

#include "host/gtk/host_core.h"
#include "host/window_host.h"

namespace quarn::host {

struct WindowHost::Impl {
  std::shared_ptr<gtk::HostCore> core;
};

WindowHost::WindowHost(HostConfig config, Dispatcher& dispatcher)
    : impl_(std::make_unique<Impl>(Impl{std::make_shared<gtk::HostCore>(std::move(config), dispatcher)})) {}

WindowHost::~WindowHost() = default;

bool WindowHost::run(std::string& error) {
  if (!impl_->core->start(error)) return false;
  impl_->core->run_event_loop();
  return true;
}

}  // namespace quarn::host
