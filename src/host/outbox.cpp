#include "host/outbox.h"

#include <utility>

namespace quarn::host {

void Outbox::post(Outgoing item) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  items_.push_back(std::move(item));
  // Woken under the lock: once close() has returned, no wake is under way, so whatever
  // the wake reaches may go away.
  if (!std::exchange(scheduled_, true)) wake_();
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
