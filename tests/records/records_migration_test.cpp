// The records' schema migrations: a station store made by the first release's schema, and
// the documented central steps being the ones the sender runs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "records/record_columns.h"
#include "records/records_schema.h"
#include "records/sample_record.h"
#include "records/station_store.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {
namespace records_migration {  // named too: the sanitizer builds compile the suites as one unit

using testing::TempDir;

// The station store as the first release made it (schema version 1, no user_version).
constexpr const char* kFirstStoreSchema =
    "CREATE TABLE records (seq INTEGER PRIMARY KEY AUTOINCREMENT, record_id TEXT NOT NULL, run_id TEXT NOT NULL, "
    "retry_of TEXT, station TEXT NOT NULL, board INTEGER NOT NULL, port TEXT NOT NULL, board_ip TEXT NOT NULL, "
    "uid TEXT NOT NULL, storage TEXT NOT NULL, product TEXT NOT NULL, link_type TEXT NOT NULL, download_mode TEXT "
    "NOT NULL, storage_type TEXT NOT NULL, firmware_type TEXT NOT NULL, image_dir TEXT NOT NULL, image_digest TEXT, "
    "image_files INTEGER, image_bytes INTEGER, tool_sha256 TEXT, tool_version TEXT, app_version TEXT NOT NULL, "
    "started_at TEXT, finished_at TEXT, result TEXT NOT NULL, last_error TEXT NOT NULL, exit_code INTEGER, "
    "flashed_before_station TEXT, flashed_before_at TEXT, recorded_at TEXT NOT NULL, sent INTEGER NOT NULL DEFAULT 0, "
    "UNIQUE (record_id));"
    "CREATE INDEX records_by_uid ON records (uid, seq);"
    "CREATE INDEX records_unsent ON records (seq) WHERE sent = 0;"
    "CREATE TABLE runs (seq INTEGER PRIMARY KEY AUTOINCREMENT, run_id TEXT NOT NULL UNIQUE, retry_of TEXT, "
    "station TEXT NOT NULL, started_at TEXT, finished_at TEXT, product TEXT, image_digest TEXT, boards INTEGER, "
    "succeeded INTEGER, failed INTEGER, unfinished INTEGER);"
    "INSERT INTO runs (run_id, station, boards) VALUES ('old-run', 'line-1', 2);"
    "INSERT INTO records (record_id, run_id, station, board, port, board_ip, uid, storage, product, link_type, "
    "download_mode, storage_type, firmware_type, image_dir, app_version, finished_at, result, last_error, "
    "recorded_at, sent) VALUES "
    "('old-sent', 'old-run', 'line-1', 1, '/dev/ttyUSB0', '', 'U1', '', 'K2', 'serial', '', 'emmc', 'linux', '/img', "
    "'1.0.0', '2026-12-17T10:00:00.000+08:00', 'success', '', '2026-12-17T10:00:01.000+08:00', 1), "
    "('old-unsent', 'old-run', 'line-1', 2, '/dev/ttyUSB1', '', 'U2', '', 'K2', 'serial', '', 'emmc', 'linux', "
    "'/img', '1.0.0', '2026-12-17T10:00:00.000+08:00', 'failed', 'timeout', '2026-12-17T10:00:01.000+08:00', 0);";

std::int64_t pragma(const std::filesystem::path& file, const std::string& name) {
  sqlite3* db = nullptr;
  // SQLite takes file names as UTF-8, which u8string() gives on each platform; the cast also
  // covers language modes where its characters are char8_t.
  sqlite3_open(reinterpret_cast<const char*>(file.u8string().c_str()), &db);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA " + name).c_str(), -1, &statement, nullptr);
  const std::int64_t value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
  // The statement must be finalized first, as sqlite3_close refuses to close a connection that
  // still has one.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return value;
}

// Builds an old store by hand, then opens it twice: the first opening has to migrate it, the
// second must leave it and the record added in between alone.
TEST(RecordsMigration, AStoreOfTheFirstSchemaTakesTheNewColumnsAndKeepsItsRecords) {
  TempDir dir("migration");
  const auto file = dir.path() / "records.sqlite";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(reinterpret_cast<const char*>(file.u8string().c_str()), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kFirstStoreSchema, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  // SQLite reports 0 for a file that never set user_version, and the old schema does not set it.
  ASSERT_EQ(pragma(file, "user_version"), 0);
  for (int opening = 0; opening < 2; ++opening) {  // the second finds it current
    SCOPED_TRACE(opening);
    auto store = StationStore::open(file);
    ASSERT_TRUE(store.ok()) << store.error();
    EXPECT_TRUE((*store)->notice().empty());
    auto queued = (*store)->unsent(10);
    ASSERT_TRUE(queued.ok()) << queued.error();
    // old-sent is marked as sent and stays out of the queue. The first opening therefore finds
    // only old-unsent; the second also finds the record added at the end of the first pass.
    ASSERT_EQ(queued->size(), opening == 0 ? 1u : 2u);
    // The oldest record comes first, so this is old-unsent in both passes.
    const Json& old = queued->front().record;
    EXPECT_EQ(old["record_id"], "old-unsent");
    EXPECT_EQ(old["last_error"], "timeout");
    // Rows from before the migration have no value for an added column and must read as null.
    EXPECT_TRUE(old["state"].is_null());
    EXPECT_TRUE(old["work_order"].is_null());
    // U1 belongs to the record already sent, so this shows that the history before the migration
    // stays searchable, not just the queue.
    auto earlier = (*store)->last_success("U1");
    ASSERT_TRUE(earlier.ok() && earlier->has_value());
    EXPECT_EQ((*earlier)->station, "line-1");
    if (opening == 0) {
      // Fills added columns with texts and numbers. Comparing the whole record below then shows
      // that each value comes back unchanged and with its type.
      Json fresh = sample_record("new", "U3", "success", "line-1");
      fresh["work_order"] = "WO-7";
      fresh["board_serial"] = "SN-0001";
      fresh["rework"] = 1;
      fresh["recipe_version"] = 3;
      fresh["started_by"] = "hands-free";
      ASSERT_TRUE((*store)->add_run(Json{{"run_id", "run-new"}, {"station", "line-1"}}, {fresh}).ok());
      EXPECT_EQ((*store)->find_by_uid("U3", 1)->front(), fresh);
    }
  }
  // Checked after the store has closed, from the file itself.
  EXPECT_EQ(pragma(file, "user_version"), kRecordsSchemaVersion);
}

// A column added to a table that already has rows has no value for them, so it must allow null.
// Appending keeps the list in the order an upgraded table has.
TEST(RecordsMigration, LaterColumnsAreNullableAndAppended) {
  bool later = false;
  // Once a later column has been seen, `later` stays true. With since values 1, 1, 2, 1 the fourth
  // column fails, because it stands behind a newer one.
  for (const Column& column : kRecordColumns) {
    if (column.since > 1) {
      later = true;
      EXPECT_TRUE(column.nullable) << column.name;
      // A column from a version above the current one would belong to a migration that the store
      // does not claim to have reached.
      EXPECT_LE(column.since, kRecordsSchemaVersion) << column.name;
    } else {
      EXPECT_FALSE(later) << column.name << " comes after a later column";
    }
  }
}

// IT migrates the central table from docs/records.sql: its steps are the sender's own.
TEST(RecordsMigration, DocumentedCentralStepsAreTheOnesTheSenderRuns) {
  const std::string documented =
      testing::read_file(std::filesystem::path(QUARN_FIXTURES_DIR) / ".." / ".." / "docs" / "records.sql");
  std::vector<std::string> later;
  for (const Column& column : kRecordColumns) {
    if (column.since > 1) later.emplace_back(column.name);
  }
  std::vector<std::string> indexes;
  for (const SchemaIndex& index : kRecordIndexes) {
    // Indexes that exist only in the station store have no step in the central migration. The
    // others carry the table's name as a prefix there.
    if (index.since > 1 && !index.station_only) indexes.push_back("burn_records_" + std::string(index.name));
  }
  const std::vector<std::string> steps = central_migration_sql(later, indexes);
  // One step for each column and index. Without this check an empty or shortened list would pass
  // the loop below unnoticed.
  ASSERT_EQ(steps.size(), later.size() + indexes.size());
  // The match is exact, spacing included, and the semicolon must end its line in the document.
  // Rewrapping a statement there or adding a comment behind it fails this test.
  for (const std::string& step : steps) EXPECT_NE(documented.find(step + ";\n"), std::string::npos) << step;
}

}  // namespace records_migration
}  // namespace
}  // namespace quarn::records
