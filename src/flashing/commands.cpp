#include "flashing/commands.h"

#include "bridge/dispatcher.h"
#include "flashing/burn_report.h"
#include "flashing/log_directory.h"
#include "flashing/save_text_file.h"
#include "flashing/tool_runner.h"
#include "flashing/tool_stop.h"

namespace quarn {

void register_flashing_commands(Dispatcher& dispatcher) {
  dispatcher.add(Command::async_task("run_quarn", {{"args", ArgType::StringArray}},
                                     [](const Json& args, CommandContext ctx, Reply reply) {
                                       application_tool_runner().run(args.at("args").get<std::vector<std::string>>(),
                                                                     ctx.emitter, *ctx.pool, std::move(reply));
                                     }));
  dispatcher.add(
      Command::task("stop_quarn", {}, [](const Json&, CommandContext& ctx) { return stop_tool(ctx.emitter.get()); }));
  dispatcher.add(
      Command::task("open_log_directory", {}, [](const Json&, CommandContext&) { return open_log_directory(); }));
  dispatcher.add(Command::task(
      "save_text_file", {{"path", ArgType::String}, {"text", ArgType::String}}, [](const Json& args, CommandContext&) {
        return save_text_file(args.at("path").get<std::string>(), args.at("text").get<std::string>());
      }));
  dispatcher.add(Command::task("write_burn_report", {}, [](const Json& args, CommandContext&) {
    return write_burn_report(args.is_object() && args.contains("rows") ? args.at("rows") : Json());
  }));
}

}  // namespace quarn
