#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

namespace quarn::records {

// Calls `wake` at each time asked for, on a thread of its own that is there only while a
// time is due; ends with its owner.
class LaterWake {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LaterWake(std::function<void()> wake) : wake_(std::move(wake)) {}
  ~LaterWake();
  LaterWake(const LaterWake&) = delete;
  LaterWake& operator=(const LaterWake&) = delete;

  void at(Clock::time_point when);

 private:
  void run();

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multiset<Clock::time_point> due_;
  bool stopping_ = false;
  bool running_ = false;
  std::thread thread_;
};

}  // namespace quarn::records
