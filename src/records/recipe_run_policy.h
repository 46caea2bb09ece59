#pragma once

#include "bridge/json.h"
#include "bridge/result.h"
#include "records/recipe.h"

namespace quarn::records {

// What a recipe's policy asks of a run's context (run_quarn's `run`: work_order, and
// boards[i] {board, serial} for the tool's board i + 1) before the tool starts on
// `board_count` boards: a work order when one is required; a serial on every board when
// serials are to be scanned. A context that is not an object has neither.
Status check_run_policy(const RecipePolicy& policy, const Json& run, int board_count);

}  // namespace quarn::records
