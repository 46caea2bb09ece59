/*
 * Checks a run's context against a recipe's policy, first the work order and then the serials,
 * gathering every board without one into a single message.
 */
#include "records/recipe_run_policy.h"

#include <string>

namespace quarn::records {
namespace {

// Also true for the empty string, so a missing text and one of spaces count alike.
bool blank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::string context_text(const Json& object, const char* name) {
  if (!object.is_object()) return "";
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

Status check_run_policy(const RecipePolicy& policy, const Json& run, int board_count) {
  if (policy.require_work_order && blank(context_text(run, "work_order"))) {
    return fail("the recipe requires a work order and the run has none");
  }
  if (!policy.scan_serials) return {};
  const Json boards =
      run.is_object() && run.contains("boards") && run["boards"].is_array() ? run["boards"] : Json::array();
  std::string lacking;
  for (int i = 0; i < board_count; ++i) {
    // A board past the end of the list becomes null and so has no serial.
    const Json board = static_cast<std::size_t>(i) < boards.size() ? boards[i] : Json();
    if (!blank(context_text(board, "serial"))) continue;
    const auto row = board.is_object() ? board.find("board") : board.end();
    const bool has_row = board.is_object() && row != board.end() && row->is_number_integer();
    // The row's own number is preferred to its position: two boards with only {board: 5} listed
    // give "board 5, board 2".
    lacking += (lacking.empty() ? "board " : ", board ") +
               (has_row ? std::to_string(row->get<std::int64_t>()) : std::to_string(i + 1));
  }
  if (!lacking.empty()) return fail("the recipe requires a serial for every board, and these have none: " + lacking);
  return {};
}

}  // namespace quarn::records
