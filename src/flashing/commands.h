#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bridge/result.h"

namespace quarn {

class Dispatcher;
class ToolRunner;

// Asked before every start of the tool with its arguments; a failure refuses the run.
using RunGate = std::function<Status(const std::vector<std::string>& tool_args)>;

// The flashing commands; `run_quarn` starts the tool through `runner` once `gate` allows it.
void register_flashing_commands(Dispatcher& dispatcher, ToolRunner& runner, RunGate gate = {});

}  // namespace quarn
