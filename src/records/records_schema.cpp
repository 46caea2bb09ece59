#include "records/records_schema.h"

#include <algorithm>

#include "records/record_columns.h"

namespace quarn::records {
namespace {

std::string station_type(ColumnKind kind) { return kind == ColumnKind::Integer ? "INTEGER" : "TEXT"; }

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string central_column_type(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Integer:
      return "bigint";
    case ColumnKind::Time:
      return "timestamptz";
    default:
      return "text";
  }
}

std::vector<std::string> station_migration_sql(int from) {
  std::vector<std::string> steps;
  for (int version = from + 1; version <= kRecordsSchemaVersion; ++version) {
    for (const Column& column : kRecordColumns) {
      if (column.since != version) continue;
      steps.push_back("ALTER TABLE records ADD COLUMN " + std::string(column.name) + " " + station_type(column.kind));
    }
    for (const Column& column : kStationOnlyColumns) {
      if (column.since != version) continue;
      steps.push_back("ALTER TABLE records ADD COLUMN " + std::string(column.name) + " " + station_type(column.kind));
    }
    for (const SchemaIndex& index : kRecordIndexes) {
      if (index.since != version || std::string_view(index.name) == "by_uid") continue;
      steps.push_back("CREATE INDEX IF NOT EXISTS records_" + std::string(index.name) + " ON records (" +
                      index.columns + ")");
    }
  }
  return steps;
}

std::vector<std::pair<std::string, std::string>> central_indexes() {
  std::vector<std::pair<std::string, std::string>> indexes;
  for (const SchemaIndex& index : kRecordIndexes) {
    if (index.station_only) continue;
    const std::string name = "burn_records_" + std::string(index.name);
    indexes.emplace_back(name, "CREATE INDEX IF NOT EXISTS " + name + " ON burn_records (" + index.columns + ")");
  }
  return indexes;
}

std::vector<std::string> central_migration_sql(const std::vector<std::string>& missing_columns,
                                               const std::vector<std::string>& missing_indexes) {
  std::vector<std::string> steps;
  for (const Column& column : kRecordColumns) {
    if (!contains(missing_columns, column.name)) continue;
    // Never NOT NULL: rows of older stations have no value for it.
    steps.push_back("ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS " + std::string(column.name) + " " +
                    central_column_type(column.kind));
  }
  for (const auto& [name, create] : central_indexes()) {
    if (contains(missing_indexes, name)) steps.push_back(create);
  }
  return steps;
}

}  // namespace quarn::records
