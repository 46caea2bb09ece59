#include "devices/port_watch.h"

#include "platform/device_arrivals.h"

namespace quarn {

PortWatch::PortWatch(Lister lister, Changed changed, bool notices)
    : lister_(std::move(lister)), changed_(std::move(changed)) {
  if (notices) arrivals_ = platform::watch_device_arrivals([this] { look_again(); });
  thread_ = std::thread([this] { run(); });
}

PortWatch::~PortWatch() {
  arrivals_.reset();  // no notice arrives after this
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PortWatch::look_again() {
  {
    std::lock_guard lock(mutex_);
    noticed_ = true;
  }
  wake_.notify_all();
}

void PortWatch::run() {
  const auto poll = arrivals_ ? kPollWithNotices : kPollWithoutNotices;
  std::vector<std::string> last;
  bool reported = false;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    // A failed listing reports nothing: the last list stands until one succeeds.
    if (auto ports = lister_(); ports && (!reported || *ports != last)) {
      last = std::move(*ports);
      reported = true;
      changed_(last);
    }
    lock.lock();
    wake_.wait_for(lock, poll, [this] { return stop_ || noticed_; });
    if (noticed_ && !stop_) {
      // Devices come in bursts (a hub, a board with two ports): read once they have settled.
      wake_.wait_for(lock, kSettle, [this] { return stop_; });
    }
    noticed_ = false;
  }
}

}  // namespace quarn
