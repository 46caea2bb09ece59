#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bridge/json.h"

namespace quarn {

class WorkerPool;

// The answer to one invocation: a JSON value, or one error text.
class CommandResult {
 public:
  static CommandResult success(Json value = nullptr) { return CommandResult(true, std::move(value), {}); }
  static CommandResult failure(std::string error) { return CommandResult(false, nullptr, std::move(error)); }

  bool ok() const { return ok_; }
  const Json& value() const { return value_; }
  const std::string& error() const { return error_; }

 private:
  CommandResult(bool ok, Json value, std::string error)
      : ok_(ok), value_(std::move(value)), error_(std::move(error)) {}
  bool ok_;
  Json value_;
  std::string error_;
};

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

enum class ArgType { String, StringArray };

struct Param {
  std::string name;
  ArgType type;
};

// One entry of the command table. Arguments listed in `params` are checked by the
// dispatcher before the body runs, so a body may read them with `args.at(name)`.
struct Command {
  using Immediate = std::function<CommandResult()>;
  using Blocking = std::function<CommandResult(const Json& args, CommandContext& ctx)>;
  using Async = std::function<void(const Json& args, CommandContext ctx, Reply reply)>;

  std::string name;
  std::vector<Param> params;
  Immediate immediate;  // answered on the receiving thread, never queued
  Async async;          // runs as its own task on the worker pool and must call `reply` exactly once

  static Command answered_at_once(std::string name, Immediate body);
  static Command task(std::string name, std::vector<Param> params, Blocking body);
  static Command async_task(std::string name, std::vector<Param> params, Async body);
};

}  // namespace quarn
