/*
 * Picks each board's first result line out of the relayed output and stamps it with the system
 * clock.
 */
#include "flashing/run_lines.h"

#include "flashing/tool_line.h"

namespace quarn {

std::int64_t epoch_ms_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::vector<BoardEnd> RunLines::take(const std::vector<OutputItem>& items) {
  std::vector<BoardEnd> ends;
  std::int64_t now = -1;
  // The clock is read at the first result only, so boards ending in one read share a finish time.
  auto at = [&] { return now >= 0 ? now : (now = epoch_ms_now()); };
  for (const OutputItem& item : items) {
    // An error item's text describes the fault; a read failure carries no bytes and is skipped.
    const std::string& line = item.kind == OutputItem::Kind::Line ? item.text : item.bytes;
    if (line.empty()) continue;
    const std::optional<flashing::BoardResult> result = flashing::board_result(line);
    if (!result || result->board <= 0 || !ended_.try_emplace(result->board, true).second) continue;
    BoardEnd end;
    end.board = result->board;
    end.success = result->success;
    end.uid = result->uid;
    end.storage = result->storage;
    end.finished_at_ms = at();
    ends.push_back(std::move(end));
  }
  return ends;
}

}  // namespace quarn
