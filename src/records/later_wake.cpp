/*
 * Keeps the times asked for in an ordered set while one thread sleeps until the earliest, calls
 * `wake_`, and ends when none is left. mutex_ guards the set and both flags.
 */
#include "records/later_wake.h"

namespace quarn::records {

LaterWake::~LaterWake() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void LaterWake::at(Clock::time_point when) {
  std::lock_guard lock(mutex_);
  due_.insert(when);
  if (!running_) {
    if (thread_.joinable()) thread_.join();  // it has ended: running_ is false
    running_ = true;
    thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void LaterWake::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_ && !due_.empty()) {
    const Clock::time_point next = *due_.begin();
    // True means stopping, or that a time earlier than `next` was added: the loop chooses again.
    if (changed_.wait_until(lock, next, [&] { return stopping_ || *due_.begin() < next; })) continue;
    due_.erase(due_.begin());
    // Unlocked, so that wake_ may itself call at().
    lock.unlock();
    wake_();
    lock.lock();
  }
  running_ = false;
}

}  // namespace quarn::records
