/*
 * Registers the flashing commands and declares the log event, each handler passing its decoded
 * arguments to the function that does the work. Starting the tool is asynchronous: the reply is
 * handed on with the run and answered there, while the other commands return their result
 * directly.
 */
#include "flashing/commands.h"

#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "bridge/events.h"
#include "flashing/burn_report.h"
#include "flashing/log_directory.h"
#include "flashing/save_text_file.h"
#include "flashing/tool_runner.h"
#include "flashing/tool_stop.h"

namespace quarn {

void register_flashing_commands(Dispatcher& dispatcher, ToolRunner& runner, RunGate gate,
                                RunRecordsReader run_records) {
  dispatcher.declare_event(event<std::string>(events::kBurnLogs));

  // The runner is captured by reference, so it must outlive the registered handler.
  dispatcher.add(async_task<std::string>(
      "run_quarn", args(texts("args"), optional_json<Shape<"RunContext", "burn/runContext">>("run")),
      [&runner, gate = std::move(gate)](CommandContext ctx, Reply reply, std::vector<std::string> tool_args, Json run) {
        // An empty gate lets every run through. The gate may change `run` in place, so it is asked
        // before `run` is moved into the runner.
        if (gate) {
          if (Status allowed = gate(tool_args, run); !allowed) return reply(fail(allowed.error()));
        }
        runner.run(std::move(tool_args), std::move(run), std::move(ctx.emitter), *ctx.pool, std::move(reply));
      }));
  dispatcher.add(task<std::string>("stop_quarn", [](CommandContext& ctx) { return stop_tool(ctx.emitter.get()); }));
  dispatcher.add(task<std::nullptr_t>("open_log_directory", [] { return open_log_directory(); }));
  dispatcher.add(task<std::nullptr_t>(
      "save_text_file", args(text("path"), text("text")),
      [](const std::string& path, const std::string& text) { return save_text_file(path, text); }));
  // The report's path.
  dispatcher.add(task<std::string>(
      "write_burn_report", args(json<ListOf<Shape<"ReportRow", "progress/report">>>("rows"), optional_text("run_id")),
      [run_records = std::move(run_records)](const Json& rows, const std::optional<std::string>& run_id) {
        return write_burn_report(rows, run_id, run_records);
      }));
}

}  // namespace quarn
