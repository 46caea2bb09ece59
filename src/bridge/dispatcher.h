#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "bridge/emitter_relay.h"

namespace quarn {

class WorkerPool;

// The command table: routes an invocation to its command (exact, case-sensitive names;
// one answer per invocation, in completion order), keeps every command's and event's
// declaration for the interface's TypeScript declarations (tools/command-export), and
// holds the application's emitter that the window host connects when it starts.
class Dispatcher {
 public:
  explicit Dispatcher(WorkerPool& pool) : pool_(pool) {}

  void add(Command command);
  // An event the backend or the interface sends, for the interface's declarations.
  void declare_event(EventSignature event);

  // Every command, by name.
  std::vector<const Command*> commands() const;
  const std::vector<EventSignature>& events() const { return events_; }

  // The emitter of services that outlive a window: connected to the host's when it starts.
  const std::shared_ptr<EmitterRelay>& application_emitter() const { return application_emitter_; }

  // `reply` is called exactly once: at once for unknown names and immediate commands,
  // otherwise from a worker thread when the task completes.
  void dispatch(const std::string& name, Json args, std::shared_ptr<Emitter> emitter, Reply reply) const;

 private:
  WorkerPool& pool_;
  std::map<std::string, Command, std::less<>> commands_;
  std::vector<EventSignature> events_;
  std::shared_ptr<EmitterRelay> application_emitter_ = std::make_shared<EmitterRelay>();
};

}  // namespace quarn
