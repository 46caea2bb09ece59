#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"
#include "platform/odbc.h"
#include "records/station_store.h"

namespace quarn::records {

// The line's central database (PostgreSQL through ODBC): the table `burn_records`, one
// row per record, `record_id` unique.
class CentralDatabase {
 public:
  static Result<std::unique_ptr<CentralDatabase>> connect(const std::string& connection,
                                                          const std::optional<std::string>& password,
                                                          int timeout_seconds);

  // Creates `burn_records` and its indexes when the table is absent (an account that may
  // only insert and read works once IT has created it).
  Status ensure_table();
  // Inserts the records in one transaction; a record whose `record_id` is already there
  // is skipped, so a batch sent twice leaves one row per record.
  Status insert(const std::vector<Json>& records);
  // The records of a UID, or of a board serial, newest first.
  Result<std::vector<Json>> find_by_uid(const std::string& uid, int limit);
  Result<std::optional<EarlierSuccess>> last_success(const std::string& uid);
  Result<std::optional<EarlierSuccess>> last_success_of_serial(const std::string& serial);
  // Reads from `burn_records` and asks whether the account may insert into it: the
  // server's text when it may not read, a "permission denied" when it may not insert.
  Status check_access();
  // The server's own description (`version()`).
  Result<std::string> server_version();

  platform::OdbcConnection& connection() { return *connection_; }

 private:
  explicit CentralDatabase(std::unique_ptr<platform::OdbcConnection> connection) : connection_(std::move(connection)) {}
  std::unique_ptr<platform::OdbcConnection> connection_;
};

// The indexes hold the first characters of a UID and a station only: a btree entry takes at
// most 2,704 bytes, and a station's texts may be longer (up to kMaxTextBytes). Four bytes a
// character at most, so an entry stays within 1 KiB.
inline constexpr int kIndexedPrefix = 256;
inline constexpr std::string_view kUidIndexKey = "left(uid, 256)";
inline constexpr std::string_view kStationIndexKey = "left(station, 256)";

// The statements that create the table and its indexes (also in docs/records.sql).
std::string burn_records_schema_sql();
// Rows per INSERT statement in `insert`.
inline constexpr std::size_t kRowsPerInsert = 100;
// "INSERT INTO burn_records (...) VALUES (...), ..." for `rows` rows of `?` parameters,
// each cast to its column's type; `skip_present` adds ON CONFLICT (record_id) DO NOTHING.
std::string insert_sql(std::size_t rows, bool skip_present);
// The parameters of one record, in column order.
std::vector<platform::SqlValue> record_parameters(const Json& record);

}  // namespace quarn::records
