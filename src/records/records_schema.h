#pragma once

#include <string>
#include <vector>

#include "records/record_columns.h"

namespace quarn::records {

// The version of the records' schema, the same number in both databases. Version 1 is the
// first release's (no version mark: a station store with user_version 0 and a `burn_records`
// table without the later columns). Each later version only appends nullable columns
// (`since` in record_columns.h) and adds indexes, so migrating is always "add what is
// missing" and a row written by an older version stays valid.
inline constexpr int kRecordsSchemaVersion = 2;

// The station store's own columns of a record, never sent: which process holds a record
// that is still `running` and when it last wrote it (to tell an interrupted run), and the
// server's text for a record it refused.
inline constexpr Column kStationOnlyColumns[] = {
    {"owner_pid", ColumnKind::Integer, true, 2},
    {"seen_at", ColumnKind::Time, true, 2},
    {"rejected_reason", ColumnKind::Text, true, 2},
};

// An index a version adds: its name, its table's columns and (station store only) a
// condition; created by both databases unless `station_only`.
struct SchemaIndex {
  const char* name;
  const char* columns;
  int since;
  bool station_only = false;
};

inline constexpr SchemaIndex kRecordIndexes[] = {
    // The first characters only: a btree entry of the server takes at most 2,704 bytes
    // (central_database.h). The station store's own are in station_store.cpp.
    {"by_uid_prefix", "left(uid, 256)", 1},
    {"by_station_prefix_time", "left(station, 256), started_at", 1},
    {"by_work_order", "work_order", 2},
    {"by_board_serial", "board_serial", 2},
    {"by_state", "state", 2, true},
};

// The station store's steps from `from` to kRecordsSchemaVersion, in order (ALTER TABLE
// records ADD COLUMN ..., CREATE INDEX ...); empty when it is current.
// A column's SQL type in the central table.
std::string central_column_type(ColumnKind kind);

std::vector<std::string> station_migration_sql(int from);
// The central table's steps from version 1, each idempotent (ADD COLUMN IF NOT EXISTS,
// CREATE INDEX IF NOT EXISTS), for the columns and indexes in `missing_*` only: an account
// that may only insert never runs a statement when nothing is missing.
std::vector<std::string> central_migration_sql(const std::vector<std::string>& missing_columns,
                                               const std::vector<std::string>& missing_indexes);
// The central indexes' names ("burn_records_" + name) and their CREATE statements.
std::vector<std::pair<std::string, std::string>> central_indexes();

}  // namespace quarn::records
