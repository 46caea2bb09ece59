#pragma once

namespace quarn {

class Dispatcher;
class ToolRunner;

// The flashing commands; `run_quarn` starts the tool through `runner`.
void register_flashing_commands(Dispatcher& dispatcher, ToolRunner& runner);

}  // namespace quarn
