/*
 * Registers two commands that pass straight to the records service: one answers the list of
 * interrupted runs, the other acknowledges runs by id. The lambdas keep a reference to `service`,
 * so it must live as long as they can be called.
 */
#include "records/journal_commands.h"

#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "records/records_service.h"

namespace quarn {

void register_journal_commands(Dispatcher& dispatcher, records::RecordsService& service) {
  using InterruptedRunJson = Shape<"InterruptedRun", "burn/interruptedRuns">;
  dispatcher.add(
      task<ListOf<InterruptedRunJson>>("get_interrupted_runs", [&service] { return service.interrupted_runs(); }));
  // Empty `run_ids`: every run on the list.
  dispatcher.add(task<std::nullptr_t>(
      "acknowledge_interrupted_runs", args(texts("run_ids")),
      [&service](const std::vector<std::string>& run_ids) { return service.acknowledge_interrupted_runs(run_ids); }));
}

}  // namespace quarn
