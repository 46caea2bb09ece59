#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::flashing {

// What the backend reads from one line of the tool's output: the same patterns the
// progress window reads (tests/fixtures/tool_line_cases.json holds the cases both read).
//   progress: "Board N burn progress P%", any letter case, every occurrence in order;
//   result:   "[Burn thread-T][hh:mm:ss] [LEVEL] [file.py:L] Board-N [UID: u] [Storage: s]
//             Status: SUCCESS|FAILED", any letter case; only "SUCCESS" in capitals succeeds.
struct ProgressUpdate {
  int board = 0;
  double percent = 0;
};

struct BoardResult {
  int board = 0;
  bool success = false;
  // As the line has them, with bytes that are not UTF-8 replaced by U+FFFD; empty when absent.
  std::string uid;
  std::string storage;
};

std::vector<ProgressUpdate> progress_updates(std::string_view line);
std::optional<BoardResult> board_result(std::string_view line);

}  // namespace quarn::flashing
