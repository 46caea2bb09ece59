/*
 * Recognizes a run that repeats an earlier one for some of its boards and finds the rows those
 * boards had. Boards are matched by serial or address, then the earlier arguments are rebuilt for
 * just those boards and must equal the new ones exactly. Any doubt gives nothing instead of a
 * guess.
 */
#include "records/retried_rows.h"

#include <algorithm>

#include "records/tool_arguments.h"

namespace quarn::records {
namespace {
namespace retried {  // named too: the sanitizer builds compile the module as one unit

// One or two digits only, so stoul can neither throw nor overflow. A 0 passes here and is turned
// away by retried_rows.
std::optional<std::size_t> count_of(const std::vector<std::string>& args) {
  const std::optional<std::string> value = tool_flag_value(args, "--batch_num");
  if (!value || value->empty() || value->size() > 2 ||
      !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return std::stoul(*value);
}

// `args` restricted to `boards` (1-based, ascending) of its `count`; nothing when a
// per-board list does not hold `count` entries.
std::optional<std::vector<std::string>> restricted(const std::vector<std::string>& args, std::size_t count,
                                                   const std::vector<std::size_t>& boards) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    out.push_back(flag);
    // A flag without a value is copied alone. Otherwise the value is consumed with its flag, so a
    // value that looks like a flag is not taken for one.
    if (!takes_value(flag) || i + 1 >= args.size()) continue;
    const std::string& value = args[++i];
    if (flag == "--batch_num") {
      out.push_back(std::to_string(boards.size()));
    } else if (is_per_board(flag)) {
      const std::vector<std::string> entries = per_board_entries(value);
      if (entries.size() != count) return std::nullopt;
      std::string kept;
      // For boards 1 and 3 of 3, `a,b,c` becomes `a,c`. The size check above keeps the index in
      // range.
      for (std::size_t j = 0; j < boards.size(); ++j) kept += (j == 0 ? "" : ",") + entries[boards[j] - 1];
      out.push_back(kept);
    } else {
      out.push_back(value);
    }
  }
  return out;
}

}  // namespace retried
}  // namespace

// Earlier arguments with `--batch_num 3 --serial A,B,C` and rows 10, 11, 12, retried with
// `--batch_num 2 --serial A,C`, give rows 10 and 12.
std::optional<std::vector<std::int64_t>> retried_rows(const std::vector<std::string>& args,
                                                      const std::vector<std::string>& earlier_args,
                                                      const std::vector<std::int64_t>& earlier_rows) {
  using namespace retried;
  const std::optional<std::size_t> count = count_of(earlier_args);
  const std::optional<std::size_t> retried_count = count_of(args);
  // The earlier count must equal the number of rows, since board numbers index `earlier_rows` at
  // the end.
  if (!count || *count == 0 || *count != earlier_rows.size() || !retried_count || *retried_count == 0 ||
      *retried_count > *count) {
    return std::nullopt;
  }
  const char* identity = tool_flag_value(earlier_args, "--serial") ? "--serial" : "--board_ip";
  const std::optional<std::string> earlier_value = tool_flag_value(earlier_args, identity);
  const std::optional<std::string> value = tool_flag_value(args, identity);
  if (!earlier_value || !value) return std::nullopt;
  const std::vector<std::string> earlier_entries = per_board_entries(*earlier_value);
  const std::vector<std::string> entries = per_board_entries(*value);
  if (earlier_entries.size() != *count || entries.size() != *retried_count) return std::nullopt;

  std::vector<std::size_t> boards;
  for (const std::string& entry : entries) {
    // An empty entry, or one the earlier run holds twice or not at all, cannot point to a single
    // board.
    if (entry.empty() || std::count(earlier_entries.begin(), earlier_entries.end(), entry) != 1) return std::nullopt;
    const auto at = std::find(earlier_entries.begin(), earlier_entries.end(), entry);
    const std::size_t board = static_cast<std::size_t>(at - earlier_entries.begin()) + 1;
    // A restriction keeps the boards in their order.
    if (!boards.empty() && board <= boards.back()) return std::nullopt;
    boards.push_back(board);
  }
  // Catches every other difference, such as a changed image folder. When restricted() has no
  // result, the comparison also counts as unequal.
  if (restricted(earlier_args, *count, boards) != args) return std::nullopt;
  std::vector<std::int64_t> rows;
  rows.reserve(boards.size());
  for (std::size_t board : boards) rows.push_back(earlier_rows[board - 1]);
  return rows;
}

}  // namespace quarn::records
