/*
 * Turns the page's rows and a run's stored records into a CSV report in the log directory.
 * write_burn_report drives it: it checks the JSON rows, lets stored records replace or extend them
 * when a run is named, finds the folder and hands over to write_burn_report_into, which picks an
 * unused name and writes the file. Errors return early, so a bad row stops the work before the
 * folder is even looked up.
 */
#include "flashing/burn_report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

#include "flashing/log_directory.h"
#include "platform/local_time.h"
#include "text/replace_file.h"
#include "text/text_file.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the inner
// quotes: a"b becomes "a""b".
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void append_line(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += csv_field(fields[i]);
  }
  out += "\r\n";
}

Failure invalid_rows(const std::string& detail) {
  return fail("invalid argument `rows` for command `write_burn_report`: " + detail);
}

}  // namespace

std::string burn_report_csv(const std::vector<BurnReportRow>& rows) {
  // The UTF-8 byte-order mark, by which spreadsheet programs recognise the encoding.
  std::string out = "\xEF\xBB\xBF";
  append_line(out, std::vector<std::string>(std::begin(kBurnReportColumns), std::end(kBurnReportColumns)));
  for (const BurnReportRow& row : rows) {
    // The order here has to match kBurnReportColumns, or values land under the wrong headings.
    append_line(out, {std::to_string(row.board), row.port, row.board_ip, row.uid, row.storage, row.result, row.started,
                      row.finished, row.seconds, row.work_order, row.board_serial, row.rework});
  }
  return out;
}

// Stops at the first bad row and returns no partial list. Messages number rows from 1, so index 0
// is reported as row 1. Null stands for a missing argument, while an empty array is valid and
// gives no rows.
Result<std::vector<BurnReportRow>> read_burn_report_rows(const Json& rows) {
  if (rows.is_null()) return fail("missing required argument `rows` for command `write_burn_report`");
  if (!rows.is_array()) return invalid_rows("expected an array of rows");
  std::vector<BurnReportRow> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json& item = rows[i];
    const std::string where = "row " + std::to_string(i + 1);
    if (!item.is_object()) return invalid_rows(where + " is not an object");
    BurnReportRow row;
    const auto board = item.find("board");
    if (board == item.end() || !board->is_number_integer() || board->get<long long>() < 1) {
      return invalid_rows(where + ": `board` must be a positive integer");
    }
    row.board = board->get<long long>();
    // Pairs each key with the field it fills, so one loop checks them all. `seconds` is text as
    // well: a JSON number there is rejected.
    const std::pair<const char*, std::string*> texts[] = {{"port", &row.port},
                                                          {"board_ip", &row.board_ip},
                                                          {"uid", &row.uid},
                                                          {"storage", &row.storage},
                                                          {"result", &row.result},
                                                          {"started", &row.started},
                                                          {"finished", &row.finished},
                                                          {"seconds", &row.seconds},
                                                          {"work_order", &row.work_order},
                                                          {"board_serial", &row.board_serial},
                                                          {"rework", &row.rework}};
    for (const auto& [name, field] : texts) {
      const auto value = item.find(name);
      // An absent key leaves the field at its initial value; a null counts as present and is
      // refused.
      if (value == item.end()) continue;
      if (!value->is_string()) return invalid_rows(where + ": `" + name + "` must be a string");
      *field = value->get<std::string>();
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Tries the plain name, then suffixes from 2 up: with burn-S.csv and burn-S-2.csv taken, it gives
// burn-S-3.csv. It reserves nothing, so the caller must keep others out until the file exists.
fs::path free_report_path(const fs::path& folder, const std::tm& local) {
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = std::string("burn-") + stamp;
  fs::path candidate = folder / (base + ".csv");
  for (int n = 2; path_exists(candidate); ++n) candidate = folder / (base + "-" + std::to_string(n) + ".csv");
  return candidate;
}

CommandResult write_burn_report_into(const fs::path& folder, const std::vector<BurnReportRow>& rows,
                                     const std::tm& local) {
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) return CommandResult::failure("create log directory failed: " + code.message());
  // Two reports of one second must not pick the same free name.
  static std::mutex naming;
  std::lock_guard lock(naming);
  // The lock is held from here until the file is written, because a name counts as taken only once
  // its file exists. It covers this process alone.
  const fs::path file = free_report_path(folder, local);
  if (Status written = replace_file(file, burn_report_csv(rows)); !written) {
    return fail("write burn report failed: " + written.error());
  }
  return CommandResult::success(path_text(file));
}

// Formats a moment as local time followed by its UTC offset, dropping the milliseconds.
std::string report_time(std::int64_t epoch_ms) {
  // Rounds down for negative times too: -1500 ms gives -1 by division, and the negative remainder
  // takes it to -2.
  const std::int64_t seconds = epoch_ms / 1000 - (epoch_ms % 1000 < 0 ? 1 : 0);
  const std::tm local = platform::local_time(static_cast<std::time_t>(seconds));
  // The offset is what the local fields say minus the moment itself.
  using namespace std::chrono;
  const sys_days day{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
  // Reads the local fields as if they were UTC. With a local clock of 08:00:00 at moment 0 this is
  // 28800, so the offset is 480 minutes, printed as +08:00.
  const std::int64_t as_utc = static_cast<std::int64_t>(day.time_since_epoch().count()) * 86400 +
                              local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const std::int64_t offset_minutes = (as_utc - seconds) / 60;
  // Split without its sign, since the remainder of a negative number is negative: -210 minutes
  // gives 3 and 30, printed as -03:30.
  const std::int64_t magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset_minutes < 0 ? '-' : '+',
                static_cast<int>(magnitude / 60), static_cast<int>(magnitude % 60));
  return text;
}

// Rounds to the nearest tenth in integers: 1250 ms gives 13 tenths, "1.3", and 1249 ms gives
// "1.2". An end before the start gives an empty text.
std::string report_seconds(std::int64_t from_ms, std::int64_t to_ms) {
  if (to_ms < from_ms) return {};
  const std::int64_t tenths = (to_ms - from_ms + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

BurnReportRow recorded_row(const RecordedBoard& record) {
  BurnReportRow row;
  row.board = record.board;
  row.port = record.port;
  row.board_ip = record.board_ip;
  row.uid = record.uid;
  row.storage = record.storage;
  row.result = record.result;
  if (record.started_at_ms) row.started = report_time(*record.started_at_ms);
  // An unfinished or interrupted record has a time it was closed at, but the board never finished.
  const bool finished = (record.result == "success" || record.result == "failed") && record.finished_at_ms;
  // Only a board that succeeded or failed gets an end time, and a duration only if its start is
  // known too.
  if (finished) {
    row.finished = report_time(*record.finished_at_ms);
    if (record.started_at_ms) row.seconds = report_seconds(*record.started_at_ms, *record.finished_at_ms);
  }
  row.work_order = record.work_order;
  row.board_serial = record.board_serial;
  row.rework = record.rework;
  return row;
}

// Merges by board number, the record winning over the page's row. Page boards 2 and 1 with records
// for 2 and 3 become 2 from its record, 1 as the page sent it and 3 appended, then sorted to 1, 2,
// 3.
std::vector<BurnReportRow> rows_from_records(std::vector<BurnReportRow> page,
                                             const std::vector<RecordedBoard>& recorded) {
  std::set<long long> taken;
  for (BurnReportRow& row : page) {
    for (const RecordedBoard& record : recorded) {
      if (record.board != row.board) continue;
      // Replaces the whole row, so a field left empty in the record also clears the page's value.
      row = recorded_row(record);
      taken.insert(record.board);
      break;
    }
  }
  const std::size_t page_rows = page.size();
  for (const RecordedBoard& record : recorded) {
    // `insert` reports false for a board already taken, so a further record of the same board adds
    // no row: the first one counts.
    if (taken.insert(record.board).second) page.push_back(recorded_row(record));
  }
  // Sorted only when something was appended; otherwise the page's own order stays. The stable sort
  // keeps rows of the same board in their order.
  if (page.size() > page_rows) {
    std::stable_sort(page.begin(), page.end(),
                     [](const BurnReportRow& a, const BurnReportRow& b) { return a.board < b.board; });
  }
  return page;
}

CommandResult write_burn_report(const Json& rows, const std::optional<std::string>& run_id,
                                const RunRecordsReader& records) {
  auto read = read_burn_report_rows(rows);
  if (!read) return fail(read.error());
  // The page's rows are used as sent when no run is named, its id is empty or no reader was given.
  if (run_id && !run_id->empty() && records) *read = rows_from_records(std::move(*read), records(*run_id));
  const Result<fs::path> folder = log_directory();
  if (!folder) return fail("get log directory failed: " + folder.error());
  return write_burn_report_into(*folder, *read, platform::local_time(std::time(nullptr)));
}

}  // namespace quarn
