#pragma once

#include "flashing/burn_report.h"
#include "flashing/run_journal.h"
#include "records/records_service.h"

namespace quarn {

// The runner's journal kept in the station store, through the records service.
class RecordsRunJournal final : public RunJournal {
 public:
  explicit RecordsRunJournal(records::RecordsService& records) : records_(records) {}

  Result<std::string> open_run(const std::vector<std::string>& args, const Json& run,
                               std::int64_t started_at_ms) override;
  void close_boards(const std::string& run_id, const std::vector<BoardEnd>& ends) override;
  void close_run(const std::string& run_id, int exit_code) override;

 private:
  records::RecordsService& records_;
};

// The boards of the run `run_id` as the station store holds them, for its report (none,
// with a warning in the log, when the store cannot be read).
std::vector<RecordedBoard> recorded_boards(records::RecordsService& records, const std::string& run_id);

}  // namespace quarn
