/*
 * Compares the live burn_records table with the columns and indexes the program expects and runs
 * the statements that close the gap. Two catalogue reads give the names present, the missing ones
 * go to central_migration_sql, and the resulting steps run in one transaction. PostgreSQL rolls
 * back schema changes too, so a failed step leaves the table as it was.
 */
#include "records/central_migration.h"

#include <algorithm>

#include "records/record_columns.h"
#include "records/records_schema.h"

namespace quarn::records {
namespace {

Result<std::vector<std::string>> names(platform::OdbcConnection& connection, const std::string& sql) {
  auto rows = connection.query(sql);
  if (!rows) return fail(rows.error());
  std::vector<std::string> found;
  for (const platform::SqlRow& row : *rows) {
    if (!row.empty() && row[0]) found.push_back(*row[0]);
  }
  return found;
}

// The match is exact and case-sensitive. PostgreSQL stores unquoted names in lower case, so the
// expected names must be in lower case too.
bool has(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

Status migrate_burn_records(platform::OdbcConnection& connection) {
  // current_schemas: the table the unqualified name resolves to, as in every other statement.
  // pg_attribute, not information_schema: that shows only the columns the account may use.
  auto columns = names(connection,
                       "SELECT attname FROM pg_attribute WHERE attrelid = to_regclass('burn_records') "
                       "AND attnum > 0 AND NOT attisdropped");
  if (!columns) return fail(columns.error());
  auto indexes = names(connection,
                       "SELECT indexname FROM pg_indexes WHERE tablename = 'burn_records' AND schemaname = "
                       "(SELECT n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
                       "c.oid = to_regclass('burn_records'))");
  if (!indexes) return fail(indexes.error());
  // Columns and indexes are kept apart because a failed step is judged by them: with only indexes
  // missing the result is still success, while a missing column makes it an error, since
  // insert_sql names every column.
  std::vector<std::string> missing_columns;
  std::vector<std::string> missing_indexes;
  for (const Column& column : kRecordColumns) {
    if (!has(*columns, column.name)) missing_columns.emplace_back(column.name);
  }
  for (const auto& [name, create] : central_indexes()) {
    if (!has(*indexes, name)) missing_indexes.push_back(name);
  }
  const std::vector<std::string> steps = central_migration_sql(missing_columns, missing_indexes);
  if (steps.empty()) return {};
  if (Status begun = connection.begin(); !begun) return begun;
  for (const std::string& step : steps) {
    // After a failed statement PostgreSQL refuses further ones in the same transaction, so the
    // rollback must come before the connection is used again.
    if (Status done = connection.execute(step); !done) {
      (void)connection.rollback();             // the step's error is the one to tell
      if (missing_columns.empty()) return {};  // an index only speeds up reading: not worth refusing uploads
      std::string list;
      for (const std::string& name : missing_columns) list += (list.empty() ? "" : ", ") + name;
      return fail("burn_records lacks the columns " + list +
                  " and this account may not add them (an owner account can, with docs/records.sql): " + done.error());
    }
  }
  return connection.commit();
}

}  // namespace quarn::records
