#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A TypeScript type as the interface's declarations write it, and the interface type it
// names, if any: `name`, declared in `module` (relative to ui/src).
struct TsType {
  std::string text;
  std::string name;
  std::string module;
};

// What the interface knows of a command: its arguments, in reading order, and its answer.
struct CommandSignature {
  struct Argument {
    std::string name;
    TsType type;
    bool optional = false;
  };
  bool declared = false;  // false for a command made without bridge/declare.h
  std::vector<Argument> arguments;
  TsType answer{"unknown", "", ""};
};

// What the interface knows of an event: its name and its payload.
struct EventSignature {
  std::string name;
  TsType payload;
};

// One entry of the command table. A body reads its arguments first, each once, through
// `Arguments` (command texts for a missing or ill-typed argument); its answer follows.
struct Command {
  using Immediate = std::function<CommandResult()>;
  using Blocking = std::function<CommandResult(const Arguments& args, CommandContext& ctx)>;
  using Async = std::function<void(const Arguments& args, CommandContext ctx, Reply reply)>;

  std::string name;
  CommandSignature signature;  // declared through bridge/declare.h
  Immediate immediate;         // answered on the receiving thread, never queued
  Async async;                 // runs as its own task on the worker pool and must call `reply` exactly once

  static Command answered_at_once(std::string name, Immediate body);
  static Command task(std::string name, Blocking body);
  static Command async_task(std::string name, Async body);
};

}  // namespace quarn
