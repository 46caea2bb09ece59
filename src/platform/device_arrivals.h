#pragma once

#include <functional>
#include <memory>

namespace quarn::platform {

// Tells when serial devices may have come or gone, from the platform's own notifications:
// libudev's monitor of the "tty" subsystem on Linux, CM_Register_Notification for the COM
// port interface on Windows. It says only "look again"; the port list is read elsewhere.
class DeviceArrivals {
 public:
  virtual ~DeviceArrivals() = default;
};

// Starts watching; `changed` is called on a thread of the watcher's own. Null where the
// platform offers no notifications here (no udev, a refused registration): then the caller
// polls the port list instead. Destroying the result stops the watching and waits for
// the callback to return.
std::unique_ptr<DeviceArrivals> watch_device_arrivals(std::function<void()> changed);

}  // namespace quarn::platform
