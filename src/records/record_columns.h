#pragma once

#include <array>
#include <string_view>

namespace quarn::records {

// What a column holds; it decides its SQL type in each database.
enum class ColumnKind { Text, Integer, Time };

struct Column {
  std::string_view name;
  ColumnKind kind;
  bool nullable;
  // The records schema version that added the column (see records/records_schema.h).
  int since = 1;
};

// The columns of one board record, in order: the same names in the station store, in the
// central `burn_records` table and as the members of a record's JSON. Times are ISO 8601
// texts with the local offset (a `timestamptz` on the server). A column added later is
// always nullable and always appended, so a table made by an older version takes it by
// `ADD COLUMN` and an older station's rows (without it) are still valid.
inline constexpr std::array<Column, 38> kRecordColumns = {{
    {"record_id", ColumnKind::Text, false},
    {"run_id", ColumnKind::Text, false},
    {"retry_of", ColumnKind::Text, true},
    {"station", ColumnKind::Text, false},
    {"board", ColumnKind::Integer, false},
    {"port", ColumnKind::Text, false},
    {"board_ip", ColumnKind::Text, false},
    {"uid", ColumnKind::Text, false},
    {"storage", ColumnKind::Text, false},
    {"product", ColumnKind::Text, false},
    {"link_type", ColumnKind::Text, false},
    {"download_mode", ColumnKind::Text, false},
    {"storage_type", ColumnKind::Text, false},
    {"firmware_type", ColumnKind::Text, false},
    {"image_dir", ColumnKind::Text, false},
    {"image_digest", ColumnKind::Text, true},
    {"image_files", ColumnKind::Integer, true},
    {"image_bytes", ColumnKind::Integer, true},
    {"tool_sha256", ColumnKind::Text, true},
    {"tool_version", ColumnKind::Text, true},
    {"app_version", ColumnKind::Text, false},
    {"started_at", ColumnKind::Time, true},
    {"finished_at", ColumnKind::Time, true},
    {"result", ColumnKind::Text, false},
    {"last_error", ColumnKind::Text, false},
    {"exit_code", ColumnKind::Integer, true},
    {"flashed_before_station", ColumnKind::Text, true},
    {"flashed_before_at", ColumnKind::Time, true},
    {"recorded_at", ColumnKind::Time, false},
    // Version 2. state: running, finished, unfinished or interrupted (null: a record made
    // whole by the page, as before). started_by: operator or hands-free. mode: engineer or
    // operator. rework: 1 when the operator confirmed flashing a board that already had a
    // successful record.
    {"state", ColumnKind::Text, true, 2},
    {"started_by", ColumnKind::Text, true, 2},
    {"recipe_name", ColumnKind::Text, true, 2},
    {"recipe_version", ColumnKind::Integer, true, 2},
    {"recipe_digest", ColumnKind::Text, true, 2},
    {"mode", ColumnKind::Text, true, 2},
    {"work_order", ColumnKind::Text, true, 2},
    {"board_serial", ColumnKind::Text, true, 2},
    {"rework", ColumnKind::Integer, true, 2},
}};

}  // namespace quarn::records
