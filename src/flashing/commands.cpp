#include "flashing/commands.h"

#include "bridge/dispatcher.h"
#include "flashing/burn_report.h"
#include "flashing/log_directory.h"
#include "flashing/save_text_file.h"
#include "flashing/tool_runner.h"
#include "flashing/tool_stop.h"

namespace quarn {

void register_flashing_commands(Dispatcher& dispatcher) {
  dispatcher.add(Command::async_task("run_quarn", [](const Arguments& args, const CommandContext& ctx, Reply reply) {
    auto tool_args = args.strings("args");
    if (!tool_args) return reply(fail(tool_args.error()));
    application_tool_runner().run(std::move(*tool_args), ctx.emitter, *ctx.pool, std::move(reply));
  }));
  dispatcher.add(
      Command::task("stop_quarn", [](const Arguments&, CommandContext& ctx) { return stop_tool(ctx.emitter.get()); }));
  dispatcher.add(
      Command::task("open_log_directory", [](const Arguments&, CommandContext&) { return open_log_directory(); }));
  dispatcher.add(Command::task("save_text_file", [](const Arguments& args, CommandContext&) -> CommandResult {
    auto path = args.string("path");
    if (!path) return fail(path.error());
    auto text = args.string("text");
    if (!text) return fail(text.error());
    return save_text_file(*path, *text);
  }));
  dispatcher.add(Command::task("write_burn_report", [](const Arguments& args, CommandContext&) {
    return write_burn_report(args.value("rows"));
  }));
}

}  // namespace quarn
