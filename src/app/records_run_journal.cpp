#include "app/records_run_journal.h"

#include "base/diagnostic_logger.h"
#include "records/record_time.h"

namespace quarn {

Result<std::string> RecordsRunJournal::open_run(const std::vector<std::string>& args, const Json& run,
                                                std::int64_t started_at_ms) {
  return records_.open_journal_run(args, run, started_at_ms);
}

void RecordsRunJournal::close_boards(const std::string& run_id, const std::vector<BoardEnd>& ends) {
  Json boards = Json::array();
  for (const BoardEnd& end : ends) {
    boards.push_back(Json{{"board", end.board},
                          {"success", end.success},
                          {"uid", end.uid},
                          {"storage", end.storage},
                          {"finished_at_ms", end.finished_at_ms}});
  }
  records_.close_journal_boards(run_id, boards);
}

void RecordsRunJournal::close_run(const std::string& run_id, int exit_code) {
  records_.close_journal_run(run_id, exit_code);
}

std::vector<RecordedBoard> recorded_boards(records::RecordsService& records, const std::string& run_id) {
  auto store = records.store();
  auto found = store ? (*store)->run_records(run_id) : Result<std::vector<Json>>(fail(store.error()));
  if (!found) {
    log(LogLevel::Warn, "records",
        "the records of run " + run_id + " could not be read for its report: " + found.error());
    return {};
  }
  std::vector<RecordedBoard> boards;
  for (const Json& record : *found) {
    auto text = [&record](const char* key) {
      const auto value = record.find(key);
      return value != record.end() && value->is_string() ? value->get<std::string>() : std::string();
    };
    auto moment = [&](const char* key) { return records::parse_iso(text(key)); };
    const auto rework = record.find("rework");
    RecordedBoard board;
    board.board = record.value("board", 0LL);
    if (board.board < 1) continue;
    board.port = text("port");
    board.board_ip = text("board_ip");
    board.uid = text("uid");
    board.storage = text("storage");
    board.result = text("result");
    board.started_at_ms = moment("started_at");
    board.finished_at_ms = moment("finished_at");
    board.work_order = text("work_order");
    board.board_serial = text("board_serial");
    if (rework != record.end() && rework->is_number_integer()) {
      board.rework = std::string(rework->get<std::int64_t>() != 0 ? "1" : "0");
    }
    boards.push_back(std::move(board));
  }
  return boards;
}

}  // namespace quarn
