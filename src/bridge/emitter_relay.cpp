#include "bridge/emitter_relay.h"

#include <utility>

namespace quarn {

void EmitterRelay::connect(std::shared_ptr<Emitter> target) {
  std::lock_guard lock(mutex_);
  target_ = std::move(target);
}

std::shared_ptr<Emitter> EmitterRelay::target() const {
  std::lock_guard lock(mutex_);
  return target_;
}

void EmitterRelay::emit(const std::string& event, const Json& payload) {
  if (auto to = target()) to->emit(event, payload);
}

void EmitterRelay::emit_all(const std::string& event, const std::vector<Json>& payloads) {
  if (auto to = target()) to->emit_all(event, payloads);
}

}  // namespace quarn
