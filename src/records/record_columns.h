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
};

// The columns of one board record, in order: the same names in the station store, in the
// central `burn_records` table and as the members of a record's JSON. Times are ISO 8601
// texts with the local offset (a `timestamptz` on the server).
inline constexpr std::array<Column, 29> kRecordColumns = {{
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
}};

}  // namespace quarn::records
