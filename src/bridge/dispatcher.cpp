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
  auto answered = std::make_shared<std::atomic<bool>>(false);
  return [reply = std::move(reply), answered](CommandResult result) {
    if (!answered->exchange(true)) reply(std::move(result));
  };
}

std::string type_error_of(const Json& value, ArgType type) {
  try {
    if (type == ArgType::String) {
      (void)value.get<std::string>();
    } else {
      (void)value.get<std::vector<std::string>>();
    }
  } catch (const Json::exception& e) {
    return e.what();
  }
  return {};
}

}  // namespace

std::string check_arguments(const std::string& command, const std::vector<Param>& params, const Json& args) {
  for (const Param& param : params) {
    if (!args.is_object() || !args.contains(param.name)) {
      return "missing required argument `" + param.name + "` for command `" + command + "`";
    }
    if (std::string error = type_error_of(args.at(param.name), param.type); !error.empty()) {
      return "invalid argument `" + param.name + "` for command `" + command + "`: " + error;
    }
  }
  return {};
}

void Dispatcher::add(Command command) {
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

std::vector<std::string> Dispatcher::names() const {
  std::vector<std::string> names;
  for (const auto& [name, command] : commands_) names.push_back(name);
  return names;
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
  pool_.post([&command, this, args = std::move(args), emitter = std::move(emitter),
              reply = answer_once(std::move(reply))]() {
    if (std::string error = check_arguments(command.name, command.params, args); !error.empty()) {
      reply(CommandResult::failure(std::move(error)));
      return;
    }
    try {
      command.async(args, CommandContext{emitter, &pool_}, reply);
    } catch (const std::exception& e) {
      reply(CommandResult::failure(e.what()));
    }
  });
}

}  // namespace quarn
