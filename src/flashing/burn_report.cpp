#include "flashing/burn_report.h"

#include <mutex>
#include <system_error>

#include "flashing/log_directory.h"
#include "platform/local_time.h"
#include "text/replace_file.h"
#include "text/text_file.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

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
  std::string out = "\xEF\xBB\xBF";
  append_line(out, std::vector<std::string>(std::begin(kBurnReportColumns), std::end(kBurnReportColumns)));
  for (const BurnReportRow& row : rows) {
    append_line(out, {std::to_string(row.board), row.port, row.board_ip, row.uid, row.storage, row.result, row.started,
                      row.finished, row.seconds, row.work_order, row.board_serial, row.rework});
  }
  return out;
}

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
      if (value == item.end()) continue;
      if (!value->is_string()) return invalid_rows(where + ": `" + name + "` must be a string");
      *field = value->get<std::string>();
    }
    out.push_back(std::move(row));
  }
  return out;
}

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
  const fs::path file = free_report_path(folder, local);
  if (Status written = replace_file(file, burn_report_csv(rows)); !written) {
    return fail("write burn report failed: " + written.error());
  }
  return CommandResult::success(path_text(file));
}

void take_recorded_results(std::vector<BurnReportRow>& rows, const std::vector<RecordedBoard>& recorded) {
  for (BurnReportRow& row : rows) {
    for (const RecordedBoard& record : recorded) {
      if (record.board != row.board) continue;
      row.result = record.result;
      row.uid = record.uid;
      row.storage = record.storage;
      break;
    }
  }
}

CommandResult write_burn_report(const Json& rows, const std::optional<std::string>& run_id,
                                const RunRecordsReader& records) {
  auto read = read_burn_report_rows(rows);
  if (!read) return fail(read.error());
  if (run_id && !run_id->empty() && records) take_recorded_results(*read, records(*run_id));
  const Result<fs::path> folder = log_directory();
  if (!folder) return fail("get log directory failed: " + folder.error());
  return write_burn_report_into(*folder, *read, platform::local_time(std::time(nullptr)));
}

}  // namespace quarn
