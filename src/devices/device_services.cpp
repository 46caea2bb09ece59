/*
 * Connects the port watch to a page's emitter and sets up the services the device commands share.
 * Lists arrive on the watch's thread through `changed`, which remembers the latest and emits it
 * while an emitter is set. Separate locks guard the watch and the report state.
 */
#include "devices/device_services.h"

#include "bridge/command.h"
#include "platform/reachability.h"
#include "platform/serial_ports.h"

namespace quarn {

void SerialPortWatching::start(std::shared_ptr<Emitter> emitter) {
  {
    std::lock_guard report(report_mutex_);
    emitter_ = std::move(emitter);
    // A watch already running reports only changes, so a page that asks again is sent the
    // remembered list here.
    if (reported_ && emitter_) emitter_->emit(kEvent, Json(last_));
  }
  std::lock_guard lock(watch_mutex_);
  if (!watch_) {
    watch_ = std::make_unique<PortWatch>(
        lister_, [this](const std::vector<std::string>& ports) { changed(ports); }, notices_);
  }
}

void SerialPortWatching::stop() {
  std::unique_ptr<PortWatch> stopped;
  {
    std::lock_guard lock(watch_mutex_);
    stopped = std::move(watch_);
  }
  stopped.reset();  // joins the watch's thread, which may be reporting: outside the locks
  std::lock_guard report(report_mutex_);
  emitter_.reset();
  // Otherwise the next start would first send a list from before the stop.
  reported_ = false;
}

void SerialPortWatching::use_lister(PortWatch::Lister lister, bool notices) {
  std::lock_guard lock(watch_mutex_);
  lister_ = std::move(lister);
  notices_ = notices;
}

void SerialPortWatching::changed(const std::vector<std::string>& ports) {
  std::lock_guard report(report_mutex_);
  last_ = ports;
  reported_ = true;
  if (emitter_) emitter_->emit(kEvent, Json(ports));
}

// `watching` gets a copy of `lister`, which is declared before it and so already initialised.
DeviceServices::DeviceServices()
    : lister(platform::enumerate_serial_ports),
      watching(lister, true),
      probe([](const std::string& address, std::chrono::milliseconds timeout) {
        return platform::answers_echo(address, timeout);
      }) {}

void DeviceServices::use_port_list(PortWatch::Lister replacement) {
  lister = std::move(replacement);
  watching.use_lister(lister, false);
}

}  // namespace quarn
