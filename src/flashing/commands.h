#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"
#include "flashing/burn_report.h"

namespace quarn {

class Dispatcher;
class ToolRunner;

// Asked before every start of the tool with its arguments and the run's context (which it
// may complete with what only the backend knows); a failure refuses the run.
using RunGate = std::function<Status(const std::vector<std::string>& tool_args, Json& run)>;

// The flashing commands; `run_quarn` starts the tool through `runner` once `gate` allows it,
// `write_burn_report` reads the results of a run it is given the id of from `run_records`.
void register_flashing_commands(Dispatcher& dispatcher, ToolRunner& runner, RunGate gate = {},
                                RunRecordsReader run_records = {});

}  // namespace quarn
