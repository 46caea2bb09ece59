#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bridge/arguments.h"
#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn {

class WorkerPool;

// The answer to one invocation: a JSON value, or one error text.
using CommandResult = Result<Json>;

// Sends named events to the interface windows that listen for them. Callable from any
// thread; an emission that cannot be delivered is dropped silently.
class Emitter {
 public:
  virtual ~Emitter() = default;
  virtual void emit(const std::string& event, const Json& payload) = 0;
  // One event per payload, in order. An emitter may send them in one go.
  virtual void emit_all(const std::string& event, const std::vector<Json>& payloads) {
    for (const Json& payload : payloads) emit(event, payload);
  }
};

// What the bridge supplies besides the JSON arguments.
struct CommandContext {
  std::shared_ptr<Emitter> emitter;  // the calling window's way to send events
  WorkerPool* pool = nullptr;        // for bodies that wait on timers instead of blocking
};

using Reply = std::function<void(CommandResult)>;

// One entry of the command table. A body reads its arguments first, each once, through
// `Arguments` (command texts for a missing or ill-typed argument); its answer follows.
struct Command {
  using Immediate = std::function<CommandResult()>;
  using Blocking = std::function<CommandResult(const Arguments& args, CommandContext& ctx)>;
  using Async = std::function<void(const Arguments& args, CommandContext ctx, Reply reply)>;

  std::string name;
  Immediate immediate;  // answered on the receiving thread, never queued
  Async async;          // runs as its own task on the worker pool and must call `reply` exactly once

  static Command answered_at_once(std::string name, Immediate body);
  static Command task(std::string name, Blocking body);
  static Command async_task(std::string name, Async body);
};

}  // namespace quarn
