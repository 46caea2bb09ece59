#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/result.h"

namespace quarn::platform {
class DeviceArrivals;
}

namespace quarn {

// Watches the serial ports present and reports the list whenever it changes. The list is
// read when the platform says a device came or went (a burst of notices is read once,
// after kSettle), and besides at most twice a second without notifications, every two
// seconds with them (a notice can be missed). `lister` is the one seam: the real
// enumerator, or a list that tests write.
class PortWatch {
 public:
  using Lister = std::function<Result<std::vector<std::string>>()>;
  using Changed = std::function<void(const std::vector<std::string>& ports)>;

  static constexpr std::chrono::milliseconds kSettle{100};
  static constexpr std::chrono::milliseconds kPollWithoutNotices{500};
  static constexpr std::chrono::milliseconds kPollWithNotices{2000};

  // Reports the first list at once. `notices` false: poll only.
  PortWatch(Lister lister, Changed changed, bool notices = true);
  ~PortWatch();
  PortWatch(const PortWatch&) = delete;
  PortWatch& operator=(const PortWatch&) = delete;

  bool has_notices() const { return arrivals_ != nullptr; }
  // Reads the list again now (a user's "Refresh").
  void look_again();

 private:
  void run();

  Lister lister_;
  Changed changed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool noticed_ = false;
  std::unique_ptr<platform::DeviceArrivals> arrivals_;
  std::thread thread_;
};

}  // namespace quarn
