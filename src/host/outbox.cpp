#include "host/outbox.h"

#include <utility>

namespace quarn::host {

void Outbox::post(Outgoing item) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    items_.push_back(std::move(item));
    wake = !scheduled_;
    scheduled_ = true;
  }
  if (wake) wake_();
}

std::deque<Outgoing> Outbox::take() {
  std::lock_guard lock(mutex_);
  scheduled_ = false;
  return std::exchange(items_, {});
}

void Outbox::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  items_.clear();
}

void OutboxEmitter::emit(const std::string& event, const Json& payload) {
  outbox_->post(OutgoingEvent{event, payload, std::nullopt});
}

}  // namespace quarn::host
