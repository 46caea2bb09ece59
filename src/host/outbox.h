#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "bridge/command.h"

namespace quarn::host {

// An event for the windows that listen for it (all of them, or only `target`).
struct OutgoingEvent {
  std::string name;
  Json payload;
  std::optional<std::string> target;
};

// The answer to the pending invocation `id`.
struct OutgoingReply {
  std::uint64_t id = 0;
  CommandResult result = CommandResult::success();
};

using Outgoing = std::variant<OutgoingEvent, OutgoingReply>;

// Carries events and answers from any thread to the thread that owns the windows, in the
// order they were posted: one queue for both, so an event emitted before an answer reaches
// the page before that answer. After close() everything posted is dropped.
class Outbox {
 public:
  // Arranges for take() to be called soon on the owning thread; called from any thread,
  // at most once per batch, never after close() has returned. It must not post.
  using Wake = std::function<void()>;

  explicit Outbox(Wake wake) : wake_(std::move(wake)) {}

  void post(Outgoing item);
  std::deque<Outgoing> take();
  void close();

 private:
  Wake wake_;
  std::mutex mutex_;
  std::deque<Outgoing> items_;
  bool scheduled_ = false;
  bool closed_ = false;
};

// The dispatcher's way to send events: every emission goes through the outbox to every
// window listening at delivery time.
class OutboxEmitter final : public Emitter {
 public:
  explicit OutboxEmitter(std::shared_ptr<Outbox> outbox) : outbox_(std::move(outbox)) {}
  void emit(const std::string& event, const Json& payload) override;

 private:
  std::shared_ptr<Outbox> outbox_;
};

}  // namespace quarn::host
