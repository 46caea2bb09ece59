#include "app/records_run_journal.h"

#include "base/diagnostic_logger.h"

namespace quarn {

Result<std::string> RecordsRunJournal::open_run(const std::vector<std::string>& args, const Json& run) {
  return records_.open_journal_run(args, run);
}

void RecordsRunJournal::close_boards(const std::string& run_id, const std::vector<BoardEnd>& ends) {
  Json boards = Json::array();
  for (const BoardEnd& end : ends) {
    boards.push_back(Json{{"board", end.board},
                          {"success", end.success},
                          {"uid", end.uid},
                          {"storage", end.storage},
                          {"started_at_ms", end.started_at_ms ? Json(*end.started_at_ms) : Json()},
                          {"finished_at_ms", end.finished_at_ms}});
  }
  records_.close_journal_boards(run_id, boards);
}

void RecordsRunJournal::close_run(const std::string& run_id, int exit_code,
                                  const std::map<int, std::int64_t>& started_at_ms) {
  Json started = Json::object();
  for (const auto& [board, at] : started_at_ms) started[std::to_string(board)] = at;
  records_.close_journal_run(run_id, exit_code, started);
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
    boards.push_back(RecordedBoard{record.value("board", 0LL), text("result"), text("uid"), text("storage")});
  }
  return boards;
}

}  // namespace quarn
