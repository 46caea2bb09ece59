#include "bridge/command.h"

namespace quarn {

Command Command::answered_at_once(std::string name, Immediate body) {
  Command command;
  command.name = std::move(name);
  command.immediate = std::move(body);
  return command;
}

Command Command::task(std::string name, Blocking body) {
  return async_task(std::move(name), [body = std::move(body)](const Arguments& args, CommandContext ctx,
                                                              const Reply& reply) { reply(body(args, ctx)); });
}

Command Command::async_task(std::string name, Async body) {
  Command command;
  command.name = std::move(name);
  command.async = std::move(body);
  return command;
}

}  // namespace quarn
