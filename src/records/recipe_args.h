#pragma once

#include <string>
#include <vector>

#include "bridge/result.h"

namespace quarn::records {

// The tool's argument list of a run in operator mode, held against the list the recipe was
// saved with (`tool_args`, the list the page built from the recipe's settings):
//   - `-V` (the log level) may be anything;
//   - every other flag but `--batch_num` and the per-board lists must be there with the
//     recipe's value, and no flag the recipe lacks may be;
//   - `--batch_num` may name fewer boards than the recipe (a retry of failed boards), and
//     every per-board list (`--baudrate --serial --host_ip --netmask --gateway --board_ip`)
//     then holds that many entries;
//   - each board of the run is one board of the recipe, the same board in every per-board
//     list, in the recipe's board order. With `ports_may_change`, a board's port and network
//     addresses are the operator's (the station's own ports): only its baud rate is held to
//     the recipe's.
Status check_run_args(const std::vector<std::string>& recipe_args, const std::vector<std::string>& run_args,
                      bool ports_may_change);

// Whether a list is one `check_run_args` can read as a recipe's: each flag once, every
// value flag with its value, nothing but flags and their values, and a `--batch_num` of
// one to eight boards whose per-board lists hold that many entries.
Status check_recipe_args_form(const std::vector<std::string>& args);

}  // namespace quarn::records
