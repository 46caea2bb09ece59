/*
 * Waits on a thread of its own for udev's events about tty devices and calls the callback for each
 * device it receives. The factory prepares the monitor and a pipe and hands both to the watcher
 * object, which owns them from then on. The pipe exists only to wake the thread out of its endless
 * poll when the watcher is destroyed.
 */
#include <libudev.h>
#include <poll.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "platform/device_arrivals.h"

namespace quarn::platform {
namespace {

class UdevArrivals final : public DeviceArrivals {
 public:
  UdevArrivals(udev* context, udev_monitor* monitor, int wake[2], std::function<void()> changed)
      : udev_(context), monitor_(monitor), wake_read_(wake[0]), wake_write_(wake[1]), changed_(std::move(changed)) {
    // Started in the body, after every member is initialised, since run() uses them at once.
    thread_ = std::thread([this] { run(); });
  }
  ~UdevArrivals() override {
    const char stop = 1;
    (void)::write(wake_write_, &stop, 1);
    // The thread still uses the monitor and the pipe until it ends, so nothing is released before
    // this join. It also waits for a running callback, which therefore must not destroy the
    // watcher itself.
    thread_.join();
    ::close(wake_read_);
    ::close(wake_write_);
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
  }

 private:
  void run() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wake_read_, POLLIN, 0}};
    while (true) {
      // A signal can interrupt the wait (EINTR); it is simply taken up again.
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      if (fds[0].revents & POLLIN) {
        // The event must be taken off the socket though its details are not used, or poll would
        // return at once for the same one.
        if (udev_device* device = udev_monitor_receive_device(monitor_)) {
          udev_device_unref(device);
          changed_();
        }
      }
    }
  }

  udev* udev_;
  udev_monitor* monitor_;
  int wake_read_, wake_write_;
  std::function<void()> changed_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<DeviceArrivals> watch_device_arrivals(std::function<void()> changed) {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  // The "udev" source: events after udev has made the device node (and its links), so a
  // new port is ready to list when we hear of it.
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  int wake[2] = {-1, -1};
  if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<UdevArrivals>(context, monitor, wake, std::move(changed));
}

}  // namespace quarn::platform
