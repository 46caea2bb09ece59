#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command.h"

namespace quarn {

class WorkerPool;

// Routes an invocation to its command: exact, case-sensitive names; one answer per
// invocation, in completion order.
class Dispatcher {
 public:
  explicit Dispatcher(WorkerPool& pool) : pool_(pool) {}

  void add(Command command);
  std::vector<std::string> names() const;

  // `reply` is called exactly once: at once for unknown names and immediate commands,
  // otherwise from a worker thread when the task completes.
  void dispatch(const std::string& name, Json args, std::shared_ptr<Emitter> emitter, Reply reply) const;

 private:
  WorkerPool& pool_;
  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace quarn
