#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/address_probe.h"
#include "devices/port_watch.h"

namespace quarn {

class Emitter;

// The serial ports present, reported as the `serial_ports` event whenever they change
// while a page has asked for it. One watch for the application: a page that asks again
// (a reload) gets the current list at once.
class SerialPortWatching {
 public:
  static constexpr const char* kEvent = "serial_ports";

  SerialPortWatching(PortWatch::Lister lister, bool notices) : lister_(std::move(lister)), notices_(notices) {}
  ~SerialPortWatching() { stop(); }

  void start(std::shared_ptr<Emitter> emitter);
  void stop();
  // Replaces the enumerator; only before the first start.
  void use_lister(PortWatch::Lister lister, bool notices);

 private:
  void changed(const std::vector<std::string>& ports);

  PortWatch::Lister lister_;
  bool notices_;
  std::mutex watch_mutex_;  // held while a watch is made or taken away, never while it reports
  std::unique_ptr<PortWatch> watch_;
  std::mutex report_mutex_;
  std::shared_ptr<Emitter> emitter_;
  std::vector<std::string> last_;
  bool reported_ = false;
};

// What the device commands share: the port list (the one seam of everything that follows
// boards coming and going), the watch over it and the board address probe.
struct DeviceServices {
  DeviceServices();

  // The automation build's test hook: ports from `lister` instead of the platform's
  // enumerator, read by polling alone. Before any command runs.
  void use_port_list(PortWatch::Lister lister);

  PortWatch::Lister lister;
  SerialPortWatching watching;
  AddressProbe probe;
};

}  // namespace quarn
