/*
 * Holds a run's tool arguments against a recipe's by reading each list into a map of flags and
 * comparing the maps in stages. Flags and plain values come first, then the number of boards, then
 * the per-board lists, and last the pairing of run boards with recipe boards. Each stage relies on
 * what the one before it proved, so their order matters. The first failure ends the check and its
 * text says what differs. Nothing is kept between calls.
 */
#include "records/recipe_args.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include "records/tool_arguments.h"

namespace quarn::records {
namespace {

// What "the boards' ports and addresses" are: the per-board lists but the baud rate.
constexpr std::string_view kBaudrate = "--baudrate";
// Exempt both ways: the run may leave it out, change it or add it when the recipe has none.
constexpr std::string_view kLogLevel = "-V";
constexpr std::string_view kBatchNum = "--batch_num";
// A station flashes one to eight boards at once.
constexpr int kMaxBoards = 8;

// Flag to value (nothing for a flag that stands alone).
using Flags = std::map<std::string, std::optional<std::string>>;

// The map sorts by flag, so when several flags differ the one reported first follows flag order,
// not the order on the command line.
Result<Flags> read_flags(const std::vector<std::string>& args) {
  Flags flags;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (!flag.starts_with("-")) return fail("\"" + flag + "\" is not a flag");
    std::optional<std::string> value;
    if (takes_value(flag)) {
      if (i + 1 >= args.size()) return fail(flag + " has no value");
      // Taken whatever it looks like, so a value that begins with a dash is not mistaken for the
      // next flag.
      value = args[++i];
    }
    if (!flags.emplace(flag, std::move(value)).second) return fail(flag + " is given twice");
  }
  return flags;
}

// Nothing for a missing, malformed or out-of-range count. "4" gives 4; "4x" stops before the end
// of the text, and "0" and "9" fall outside the range, so these three give nothing.
std::optional<int> board_count(const Flags& flags) {
  const auto found = flags.find(std::string(kBatchNum));
  if (found == flags.end() || !found->second) return std::nullopt;
  const std::string& text = *found->second;
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > kMaxBoards) return std::nullopt;
  return n;
}

// Each per-board list split into its entries, every list holding `boards` of them.
Result<std::map<std::string, std::vector<std::string>>> per_board_lists(const Flags& flags, int boards) {
  std::map<std::string, std::vector<std::string>> lists;
  for (const auto& [flag, value] : flags) {
    if (!is_per_board(flag)) continue;
    // Dereferenced without a test: every flag `is_per_board` accepts must also be one
    // `takes_value` accepts, or there is no value here.
    std::vector<std::string> entries = per_board_entries(*value);
    if (entries.size() != static_cast<std::size_t>(boards)) {
      return fail(flag + " holds " + std::to_string(entries.size()) + " entries for " + std::to_string(boards) +
                  " boards");
    }
    lists.emplace(flag, std::move(entries));
  }
  return lists;
}

std::string quoted_flag_value(const std::optional<std::string>& value) {
  return value ? "\"" + *value + "\"" : "given";
}

}  // namespace

// Runs the same three readers, in the same order, that `check_run_args` applies to the recipe's
// list.
Status check_recipe_args_form(const std::vector<std::string>& args) {
  auto flags = read_flags(args);
  if (!flags) return fail(flags.error());
  const std::optional<int> boards = board_count(*flags);
  if (!boards) return fail("no --batch_num of 1 to 8 boards");
  if (auto lists = per_board_lists(*flags, *boards); !lists) return fail(lists.error());
  return {};
}

Status check_run_args(const std::vector<std::string>& recipe_args, const std::vector<std::string>& run_args,
                      bool ports_may_change) {
  auto recipe = read_flags(recipe_args);
  if (!recipe) return fail("the recipe's tool arguments: " + recipe.error());
  const std::optional<int> recipe_boards = board_count(*recipe);
  if (!recipe_boards) return fail("the recipe's tool arguments: no --batch_num of 1 to 8 boards");
  auto recipe_lists = per_board_lists(*recipe, *recipe_boards);
  if (!recipe_lists) return fail("the recipe's tool arguments: " + recipe_lists.error());

  auto run = read_flags(run_args);
  if (!run) return fail(run.error());

  for (const auto& [flag, value] : *recipe) {
    // The board count has its own rule further down, since a smaller one is allowed.
    if (flag == kLogLevel || flag == kBatchNum) continue;
    const auto given = run->find(flag);
    if (given == run->end()) return fail(flag + " is missing, the recipe has " + quoted_flag_value(value));
    // Per-board lists need only be present at this point; their entries are compared board by
    // board once the counts are known.
    if (!is_per_board(flag) && given->second != value) {
      return fail(flag + " is " + quoted_flag_value(given->second) + ", the recipe says " + quoted_flag_value(value));
    }
  }
  // After both loops the two maps hold the same per-board flags, which the lookups in `same_board`
  // depend on.
  for (const auto& [flag, value] : *run) {
    if (flag != kLogLevel && !recipe->contains(flag)) return fail(flag + " is not in the recipe");
  }

  const std::optional<int> boards = board_count(*run);
  if (!boards || *boards > *recipe_boards) {
    const auto given = run->find(std::string(kBatchNum));
    return fail("--batch_num is " + (given == run->end() ? std::string("missing") : quoted_flag_value(given->second)) +
                ", the recipe runs 1 to " + std::to_string(*recipe_boards) + " boards");
  }
  auto lists = per_board_lists(*run, *boards);
  if (!lists) return fail(lists.error());

  // Which lists name the same board of the recipe: all of them, or the baud rate alone.
  std::vector<std::string> held;
  // With ports free and no baud rate in the recipe, `held` stays empty and every pair of boards
  // counts as the same.
  for (const auto& [flag, entries] : *recipe_lists) {
    if (!ports_may_change || flag == kBaudrate) held.push_back(flag);
  }
  auto same_board = [&](int run_board, int recipe_board) {
    return std::all_of(held.begin(), held.end(), [&](const std::string& flag) {
      return (*lists)[flag][run_board] == (*recipe_lists)[flag][recipe_board];
    });
  };
  // The earliest recipe board that fits each run board in turn: if any order-keeping choice
  // exists, this one does.
  int next = 0;
  // With recipe ports A, B, C and a run of A, C, the first run board takes 0, the second skips 1
  // and takes 2. A run of C, A fails at its second board, because the search has already passed A.
  for (int i = 0; i < *boards; ++i) {
    while (next < *recipe_boards && !same_board(i, next)) ++next;
    if (next == *recipe_boards) {
      std::string which;
      for (const std::string& flag : held) which += " " + flag + " " + (*lists)[flag][i];
      // `held` cannot be empty here: the run has no more boards than the recipe, so an empty
      // `held` would have matched them all. `substr` therefore has a leading space to drop.
      return fail("board " + std::to_string(i + 1) + " of the run (" + which.substr(1) +
                  ") is not a board of the recipe in the recipe's order");
    }
    // Moves past the matched board, so no recipe board serves two boards of the run.
    ++next;
  }
  return {};
}

}  // namespace quarn::records
