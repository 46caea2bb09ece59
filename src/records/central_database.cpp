/*
 * Writes records to one PostgreSQL table and reads them back, with SQL built from kRecordColumns.
 * The order of that list is the contract: the column names, the placeholders, the bound parameters
 * and the values of a row read back are all matched by position, so a change to one must hold for
 * the others. Times leave the server as UTC text and reach callers as local time. All statements
 * run on the single connection the object owns, and driver errors are passed up unchanged. The
 * table must exist before records are read or inserted, which ensure_table sees to.
 */
#include "records/central_database.h"

#include "records/central_migration.h"
#include "records/record_columns.h"
#include "records/record_time.h"
#include "records/records_schema.h"

namespace quarn::records {
namespace {

// The station and time of a board's newest successful record, whatever names the board.
constexpr const char* kEarlierSuccess =
    "SELECT station, to_char(finished_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') FROM burn_records "
    "WHERE ";
// The id breaks ties between rows with the same recorded_at, so repeated calls agree on the
// newest.
constexpr const char* kNewestSuccess = " AND result = 'success' ORDER BY recorded_at DESC, id DESC LIMIT 1";

// Keeps three outcomes apart: a failed query is an error, no row is an empty optional, and a row
// is an earlier success. A time that parse_iso cannot read is passed on as the server wrote it,
// and a NULL time becomes an empty string.
Result<std::optional<EarlierSuccess>> earlier_success(const Result<std::vector<platform::SqlRow>>& rows) {
  if (!rows) return fail(rows.error());
  if (rows->empty()) return std::optional<EarlierSuccess>();
  const platform::SqlRow& row = rows->front();
  std::string finished;
  if (row.size() > 1 && row[1]) {
    const std::optional<std::int64_t> ms = parse_iso(*row[1]);
    finished = ms ? iso_local(*ms) : *row[1];
  }
  return std::optional<EarlierSuccess>(EarlierSuccess{row[0].value_or(""), finished});
}

// The columns as read back: times as UTC texts, turned into local ones afterwards.
std::string select_list() {
  std::string list;
  for (const Column& column : kRecordColumns) {
    if (!list.empty()) list += ", ";
    if (column.kind == ColumnKind::Time) {
      list += "to_char(" + std::string(column.name) + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
    } else {
      list += column.name;
    }
  }
  return list;
}

// Relies on the row having select_list's order. Each column gets its key: a NULL or a value beyond
// the end of the row becomes JSON null, so readers need not test for absent keys.
Json record_from_row(const platform::SqlRow& row) {
  Json record = Json::object();
  for (std::size_t i = 0; i < kRecordColumns.size(); ++i) {
    const Column& column = kRecordColumns[i];
    const std::string name(column.name);
    if (i >= row.size() || !row[i]) {
      record[name] = nullptr;
    } else if (column.kind == ColumnKind::Integer) {
      record[name] = std::stoll(*row[i]);
    } else if (column.kind == ColumnKind::Time) {
      const std::optional<std::int64_t> ms = parse_iso(*row[i]);
      record[name] = ms ? Json(iso_local(*ms)) : Json(*row[i]);
    } else {
      record[name] = *row[i];
    }
  }
  return record;
}

// `uid = ?` by way of the prefix index (two parameters: the UID twice).
std::string uid_is() {
  // The left side must be the index's own expression for PostgreSQL to use that index. The full
  // comparison then drops UIDs that share only their first 256 characters.
  return std::string(kUidIndexKey) + " = left(?, " + std::to_string(kIndexedPrefix) + ") AND uid = ?";
}

}  // namespace

std::string burn_records_schema_sql() {
  std::string sql = "CREATE TABLE IF NOT EXISTS burn_records (\n  id bigserial PRIMARY KEY";
  for (const Column& column : kRecordColumns) {
    sql += ",\n  " + std::string(column.name) + " " + central_column_type(column.kind) +
           (column.nullable ? "" : " NOT NULL");
    // The ON CONFLICT (record_id) of insert_sql needs this unique constraint; without it
    // PostgreSQL rejects the statement.
    if (column.name == "record_id") sql += " UNIQUE";
  }
  sql +=
      "\n);\n"
      "CREATE INDEX IF NOT EXISTS burn_records_by_uid_prefix ON burn_records (" +
      std::string(kUidIndexKey) +
      ");\n"
      "CREATE INDEX IF NOT EXISTS burn_records_by_station_prefix_time ON burn_records (" +
      std::string(kStationIndexKey) + ", started_at);\n";
  return sql;
}

// For two rows the tail reads VALUES (?, ...), (?, ...), so the caller must bind `rows` times the
// number of columns. `rows` must be at least 1, since zero leaves nothing after VALUES.
std::string insert_sql(std::size_t rows, bool skip_present) {
  std::string columns;
  std::string values = "(";
  for (const Column& column : kRecordColumns) {
    if (!columns.empty()) columns += ", ", values += ", ";
    columns += column.name;
    values += column.kind == ColumnKind::Text ? "?" : "?::" + central_column_type(column.kind);
  }
  values += ")";
  std::string sql = "INSERT INTO burn_records (" + columns + ") VALUES ";
  for (std::size_t i = 0; i < rows; ++i) sql += (i == 0 ? "" : ", ") + values;
  if (skip_present) sql += " ON CONFLICT (record_id) DO NOTHING";
  return sql;
}

std::vector<platform::SqlValue> record_parameters(const Json& record) {
  std::vector<platform::SqlValue> values;
  values.reserve(kRecordColumns.size());
  for (const Column& column : kRecordColumns) {
    // A key the record lacks is treated like null and still takes its place in the list; skipping
    // it would shift each later value to the wrong placeholder. Values that are not strings travel
    // as their JSON text, 5 as "5", and the cast in insert_sql gives them the column's type.
    const Json value = record.value(std::string(column.name), Json());
    if (value.is_null()) {
      values.emplace_back();
    } else if (value.is_string()) {
      values.emplace_back(value.get<std::string>());
    } else {
      values.emplace_back(value.dump());
    }
  }
  return values;
}

Result<std::unique_ptr<CentralDatabase>> CentralDatabase::connect(const std::string& connection,
                                                                  const std::optional<std::string>& password,
                                                                  int timeout_seconds) {
  auto opened = platform::OdbcConnection::open(connection, password, timeout_seconds);
  if (!opened) return fail(opened.error());
  return std::unique_ptr<CentralDatabase>(new CentralDatabase(std::move(*opened)));
}

Status CentralDatabase::ensure_table() {
  // Look first: CREATE ... IF NOT EXISTS needs the right to create even when the table exists.
  auto present = connection_->query("SELECT to_regclass('burn_records') IS NOT NULL");
  if (!present) return fail(present.error());
  // Three spellings of true are accepted, since the text a boolean arrives as depends on the
  // driver and its settings.
  if (!present->empty() && !present->front().empty() && present->front()[0] &&
      (*present->front()[0] == "1" || *present->front()[0] == "t" || *present->front()[0] == "true")) {
    return migrate_burn_records(*connection_);
  }
  if (Status created = connection_->execute(burn_records_schema_sql()); !created) return created;
  return migrate_burn_records(*connection_);
}

Status CentralDatabase::insert(const std::vector<Json>& records) {
  if (records.empty()) return {};
  if (Status begun = connection_->begin(); !begun) return begun;
  for (std::size_t first = 0; first < records.size(); first += kRowsPerInsert) {
    // 250 records go out as 100, 100 and 50. The transaction spans all the batches, so a failure
    // in the last one also undoes the first two.
    const std::size_t count = std::min(kRowsPerInsert, records.size() - first);
    std::vector<platform::SqlValue> parameters;
    parameters.reserve(count * kRecordColumns.size());
    for (std::size_t i = first; i < first + count; ++i) {
      std::vector<platform::SqlValue> row = record_parameters(records[i]);
      std::move(row.begin(), row.end(), std::back_inserter(parameters));
    }
    if (Status inserted = connection_->execute(insert_sql(count, true), parameters); !inserted) {
      (void)connection_->rollback();  // the insert's error is the one to tell
      return inserted;
    }
  }
  return connection_->commit();
}

Result<std::vector<Json>> CentralDatabase::find_by_uid(const std::string& uid, int limit) {
  // The UID is bound three times, twice for uid_is and once for board_serial, and the limit comes
  // last, as the placeholders stand in the text.
  auto rows = connection_->query("SELECT " + select_list() + " FROM burn_records WHERE (" + uid_is() +
                                     ") OR board_serial = ? ORDER BY recorded_at DESC, id DESC LIMIT ?",
                                 {uid, uid, uid, std::to_string(limit)});
  if (!rows) return fail(rows.error());
  std::vector<Json> records;
  records.reserve(rows->size());
  for (const platform::SqlRow& row : *rows) records.push_back(record_from_row(row));
  return records;
}

Result<std::optional<EarlierSuccess>> CentralDatabase::last_success(const std::string& uid) {
  auto rows = connection_->query(kEarlierSuccess + uid_is() + kNewestSuccess, {uid, uid});
  return earlier_success(rows);
}

Result<std::optional<EarlierSuccess>> CentralDatabase::last_success_of_serial(const std::string& serial) {
  return earlier_success(
      connection_->query(kEarlierSuccess + std::string("board_serial = ?") + kNewestSuccess, {serial}));
}

Status CentralDatabase::check_access() {
  // The inner LIMIT 1 ends the count after one row, however large the table is, and an empty table
  // still passes.
  auto read = connection_->query("SELECT count(*) FROM (SELECT 1 FROM burn_records LIMIT 1) AS one");
  if (!read) return fail(read.error());
  auto may_insert = connection_->query("SELECT has_table_privilege('burn_records', 'INSERT')");
  if (!may_insert) return fail(may_insert.error());
  const platform::SqlValue answer =
      !may_insert->empty() && !may_insert->front().empty() ? may_insert->front()[0] : platform::SqlValue();
  // An absent or NULL answer differs from all three texts and so counts as no right to insert. The
  // SQLSTATE in the message lets classify_fault report Permission, as for a refusal by the server
  // itself.
  if (answer != "1" && answer != "t" && answer != "true") {
    return fail("permission denied for table burn_records: this account may read it but not insert (SQLSTATE 42501)");
  }
  return {};
}

Result<std::string> CentralDatabase::server_version() {
  auto rows = connection_->query("SELECT version()");
  if (!rows) return fail(rows.error());
  if (rows->empty() || rows->front().empty() || !rows->front()[0]) return std::string();
  return *rows->front()[0];
}

}  // namespace quarn::records
