#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command.h"

namespace quarn {

// One board of a run, as the progress window saw it. Every text is written as given;
// `board` is the board's number in the window (a retry keeps the original numbers).
struct BurnReportRow {
  long long board = 0;
  std::string port;          // empty on links without serial ports
  std::string board_ip;      // empty on links without addresses
  std::string uid;           // from the result line, empty when it carried none
  std::string storage;       // from the result line, likewise
  std::string result;        // success, failed or unfinished
  std::string started;       // ISO 8601 local time with offset
  std::string finished;      // likewise; empty when the board did not finish
  std::string seconds;       // finished - started, one decimal; empty when unfinished
  std::string work_order;    // the run's work order, empty when none was set
  std::string board_serial;  // the serial scanned or typed for the slot, empty when none
  std::string rework;        // "1" when the operator confirmed flashing it again, else "0" or empty
};

// The report's columns, in order.
inline constexpr const char* kBurnReportColumns[] = {"board",   "port",       "board_ip",     "uid",
                                                     "storage", "result",     "started",      "finished",
                                                     "seconds", "work_order", "board_serial", "rework"};

// The report file's bytes: a UTF-8 byte-order mark (so spreadsheet programs on Windows
// read the text as UTF-8), the header line and one line per row, CR LF after each line,
// fields quoted as RFC 4180 asks (a field holding a comma, a quote, CR or LF is put in
// quotes, with its quotes doubled).
std::string burn_report_csv(const std::vector<BurnReportRow>& rows);

// Reads the `rows` argument of `write_burn_report` (null when absent): an array of
// objects with the column names as keys, `board` a positive integer, the rest strings;
// an absent key counts as empty.
Result<std::vector<BurnReportRow>> read_burn_report_rows(const Json& rows);

// `folder`/burn-YYYYMMDD-HHMMSS.csv after `local`, or with "-2", "-3", ... before ".csv"
// when that name exists.
std::filesystem::path free_report_path(const std::filesystem::path& folder, const std::tm& local);

// Writes the report into `folder` (created when missing) under a free name after `local`
// and answers the written file's path as text. Errors: "create log directory failed: "
// or "write burn report failed: " followed by the system's text.
CommandResult write_burn_report_into(const std::filesystem::path& folder, const std::vector<BurnReportRow>& rows,
                                     const std::tm& local);

// One board of a run as the run's records hold it: `board` as in BurnReportRow, the texts
// as the record has them (empty for a column it holds none of), times as epoch milliseconds.
struct RecordedBoard {
  long long board = 0;
  std::string port;
  std::string board_ip;
  std::string uid;
  std::string storage;
  std::string result;  // success, failed or unfinished (also an interrupted board's)
  std::optional<std::int64_t> started_at_ms;
  std::optional<std::int64_t> finished_at_ms;
  std::string work_order;
  std::string board_serial;
  std::string rework;  // "1" or "0"
};

// The records of the run `run_id`, one per board (none when the run is not recorded or its
// records cannot be read).
using RunRecordsReader = std::function<std::vector<RecordedBoard>(const std::string& run_id)>;

// The report's text of a moment: ISO 8601 local time with its offset, to the second (the
// fraction cut off), as the progress window writes it: 2025-03-01T14:05:09+08:00.
std::string report_time(std::int64_t epoch_ms);

// The report's seconds between two moments: one decimal, halves rounded up; empty when
// `to` precedes `from` (the system clock was set back during the run).
std::string report_seconds(std::int64_t from_ms, std::int64_t to_ms);

// The report's row of a recorded board: every column from the record; the finish time and
// the seconds only for a board that finished (success or failed), as the page writes them.
BurnReportRow recorded_row(const RecordedBoard& record);

// The rows of a run's report from its records: each board with a record gets its
// recorded_row, a board of `page` without one keeps the page's row, and a recorded board
// that `page` lacks is added in board order.
std::vector<BurnReportRow> rows_from_records(std::vector<BurnReportRow> page,
                                             const std::vector<RecordedBoard>& recorded);

// `write_burn_report` {rows, run_id?}: the report of a run, written into the log directory
// (the folder that `open_log_directory` opens) and named after the local time of the call.
// With `run_id`, the rows come from the run's records read by `records` (rows_from_records).
CommandResult write_burn_report(const Json& rows, const std::optional<std::string>& run_id = std::nullopt,
                                const RunRecordsReader& records = {});

}  // namespace quarn
