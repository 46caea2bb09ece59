#include "bridge/dispatcher.h"

#include <atomic>
#include <exception>
#include <utility>

#include "bridge/worker_pool.h"

namespace quarn {
namespace {

// Lets only the first answer through, so a body that fails after answering cannot
// answer twice.
Reply answer_once(Reply reply) {
  // Shared, because every copy of the returned function must see the same flag.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [reply = std::move(reply), answered](CommandResult result) {
    if (!answered->exchange(true)) reply(std::move(result));
  };
}

}  // namespace

void Dispatcher::add(Command command) {
  // Copied, since the stored command keeps its own name for later use.
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

void Dispatcher::declare_event(EventSignature event) { events_.push_back(std::move(event)); }

std::vector<const Command*> Dispatcher::commands() const {
  std::vector<const Command*> commands;
  for (const auto& [name, command] : commands_) commands.push_back(&command);
  return commands;
}

void Dispatcher::dispatch(const std::string& name, Json args, std::shared_ptr<Emitter> emitter, Reply reply) const {
  auto found = commands_.find(name);
  if (found == commands_.end()) {
    reply(CommandResult::failure("command " + name + " not found"));
    return;
  }
  const Command& command = found->second;
  if (command.immediate) {
    reply(command.immediate());
    return;
  }
  // The task holds a reference into `commands_`: map entries stay in place when others are added,
  // but the dispatcher must outlive its tasks.
  pool_.post(
      [&command, this, args = std::move(args), emitter = std::move(emitter), reply = answer_once(std::move(reply))]() {
        try {
          command.async(command_arguments(args, command.name), CommandContext{emitter, &pool_}, reply);
        } catch (const std::exception& e) {
          reply(CommandResult::failure(e.what()));
        }
      });
}

}  // namespace quarn
