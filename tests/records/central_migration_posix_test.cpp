// The central table's migration against a real PostgreSQL server: a table made by the
// first schema takes the new columns, keeps its rows, and an older station still uploads.
#include <gtest/gtest.h>

#include "records/central_database.h"
#include "records/central_migration.h"
#include "records/record_columns.h"
#include "records/sample_record.h"
#include "support/postgres_server.h"

namespace quarn::records {
namespace {
namespace central_migration {  // named too: the sanitizer builds compile the suites as one unit

using testing::PostgresServer;

// `burn_records` as the first release created it.
constexpr const char* kFirstCentralSchema =
    "CREATE TABLE burn_records (id bigserial PRIMARY KEY, record_id text NOT NULL UNIQUE, run_id text NOT NULL, "
    "retry_of text, station text NOT NULL, board bigint NOT NULL, port text NOT NULL, board_ip text NOT NULL, "
    "uid text NOT NULL, storage text NOT NULL, product text NOT NULL, link_type text NOT NULL, download_mode text "
    "NOT NULL, storage_type text NOT NULL, firmware_type text NOT NULL, image_dir text NOT NULL, image_digest text, "
    "image_files bigint, image_bytes bigint, tool_sha256 text, tool_version text, app_version text NOT NULL, "
    "started_at timestamptz, finished_at timestamptz, result text NOT NULL, last_error text NOT NULL, exit_code "
    "bigint, flashed_before_station text, flashed_before_at timestamptz, recorded_at timestamptz NOT NULL);"
    "CREATE INDEX burn_records_by_uid ON burn_records (uid);"
    "CREATE INDEX burn_records_by_station_time ON burn_records (station, started_at);";

// What an older station sends: only the columns it knows.
Status upload_as_older_station(platform::OdbcConnection& connection, const Json& record) {
  std::string columns, values;
  std::vector<platform::SqlValue> parameters;
  for (const Column& column : kRecordColumns) {
    // Columns added after the first schema are skipped, so the statement names nothing that an
    // unmigrated table lacks and runs unchanged before and after the migration.
    if (column.since != 1) continue;
    columns += (columns.empty() ? "" : ", ") + std::string(column.name);
    // Values are bound as text, so integer and time columns need an explicit cast on the server;
    // an integer 3 is sent as "3" and read through `?::bigint`.
    values += std::string(values.empty() ? "" : ", ") + (column.kind == ColumnKind::Integer ? "?::bigint"
                                                         : column.kind == ColumnKind::Time  ? "?::timestamptz"
                                                                                            : "?");
    // A column absent from the record becomes JSON null here and then SQL NULL, so the number of
    // parameters always matches the number of placeholders.
    const Json value = record.value(std::string(column.name), Json());
    // Strings are taken as they are, since `dump` would wrap them in quotes; numbers go through
    // `dump` to get their text form.
    parameters.push_back(value.is_null()     ? platform::SqlValue()
                         : value.is_string() ? platform::SqlValue(value.get<std::string>())
                                             : platform::SqlValue(value.dump()));
  }
  return connection.execute("INSERT INTO burn_records (" + columns + ") VALUES (" + values + ")", parameters);
}

// Swaps the account in an ODBC connection string. The text must contain `Uid=quarn`, whose length
// is the 9 replaced here; without it `find` returns `npos` and `replace` throws.
std::string station_account(const std::string& connection) {
  std::string changed = connection;
  changed.replace(changed.find("Uid=quarn"), 9, "Uid=station");
  return changed;
}

TEST(CentralMigration, ATableOfTheFirstSchemaIsMigratedAndOlderStationsStillUpload) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  server.sql("CREATE DATABASE migrated");
  server.sql(kFirstCentralSchema, "migrated");
  server.sql("CREATE ROLE station LOGIN");
  // The account may read and insert, and needs the sequence because `id` is a `bigserial`. It does
  // not own the table, and PostgreSQL lets only an owner or superuser alter one, which is what
  // makes its migration fail below.
  server.sql("GRANT SELECT, INSERT ON burn_records TO station; GRANT USAGE ON SEQUENCE burn_records_id_seq TO station",
             "migrated");
  {
    auto older = CentralDatabase::connect(server.connection("migrated"), {}, 5);
    ASSERT_TRUE(older.ok()) << older.error();
    // This row is stored before the migration and is looked for again at the end, as proof that
    // existing rows are kept.
    ASSERT_TRUE(upload_as_older_station((*older)->connection(), sample_record("before", "U1", "success", "old")).ok());
  }

  // An account that may only insert cannot migrate: it is told what is missing and where to look.
  auto limited = CentralDatabase::connect(station_account(server.connection("migrated")), {}, 5);
  ASSERT_TRUE(limited.ok()) << limited.error();
  Status refused = (*limited)->ensure_table();
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("state, started_by"), std::string::npos) << refused.error();
  EXPECT_NE(refused.error().find("docs/records.sql"), std::string::npos) << refused.error();
  // The first schema has 30 columns, `id` included. The same count after the refusal shows that no
  // column was added before the failure.
  EXPECT_EQ(server.sql("SELECT count(*) FROM information_schema.columns WHERE table_name = 'burn_records'", "migrated"),
            "30");  // nothing half done

  auto owner = CentralDatabase::connect(server.connection("migrated"), {}, 5);
  ASSERT_TRUE(owner.ok()) << owner.error();
  Status migrated = (*owner)->ensure_table();
  ASSERT_TRUE(migrated.ok()) << migrated.error();
  // The extra one is `id`, which the server generates and which is therefore not among the record
  // columns.
  EXPECT_EQ(server.sql("SELECT count(*) FROM information_schema.columns WHERE table_name = 'burn_records'", "migrated"),
            std::to_string(kRecordColumns.size() + 1));
  EXPECT_EQ(server.sql("SELECT count(*) FROM pg_indexes WHERE tablename = 'burn_records' AND indexname IN "
                       "('burn_records_by_work_order', 'burn_records_by_board_serial')",
                       "migrated"),
            "2");
  // Current now: the limited account has nothing to do and uploads new records.
  ASSERT_TRUE((*limited)->ensure_table().ok());
  Json current = sample_record("current", "U1", "success", "new");
  current["work_order"] = "WO-7";
  current["board_serial"] = "SN-1";
  current["rework"] = 1;
  current["state"] = "finished";
  // The recording times are set by hand to fix the order of the lookup below: `after` at 10:34,
  // `current` at 10:33, and `before` last with the sample's own time.
  current["recorded_at"] = "2026-12-17T10:33:00.000+08:00";
  Status inserted = (*limited)->insert({current});
  ASSERT_TRUE(inserted.ok()) << inserted.error();
  // An older station after the migration.
  Json late = sample_record("after", "U1", "failed", "old");
  late["recorded_at"] = "2026-12-17T10:34:00.000+08:00";
  // Uses the limited account's connection, opened before the migration. The insert leaves out the
  // new columns, so it succeeds only if the migration did not make them mandatory without a
  // default.
  Status older_upload = upload_as_older_station((*limited)->connection(), late);
  ASSERT_TRUE(older_upload.ok()) << older_upload.error();

  auto found = (*owner)->find_by_uid("U1", 10);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->size(), 3u);
  EXPECT_EQ((*found)[0]["record_id"], "after");
  // The older station did not send this column, so it reads back as null instead of a made-up
  // value.
  EXPECT_TRUE((*found)[0]["work_order"].is_null());
  EXPECT_EQ((*found)[1]["record_id"], "current");
  EXPECT_EQ((*found)[1]["work_order"], "WO-7");
  EXPECT_EQ((*found)[1]["board_serial"], "SN-1");
  EXPECT_EQ((*found)[1]["rework"], 1);
  EXPECT_EQ((*found)[1]["state"], "finished");
  EXPECT_EQ((*found)[2]["record_id"], "before");
  // The migration does not fill in the new columns of rows that were already there; readers must
  // accept a null state.
  EXPECT_TRUE((*found)[2]["state"].is_null());
  // Again: nothing changes.
  ASSERT_TRUE((*owner)->ensure_table().ok());
  // Called directly as well, because `ensure_table` might not reach the migration when the table
  // is already current; the migration itself must also accept a finished table.
  ASSERT_TRUE(migrate_burn_records((*owner)->connection()).ok());
}

// A table the sender creates is current at once.
TEST(CentralMigration, ANewTableIsCurrent) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  auto central = CentralDatabase::connect(server.connection(), {}, 5);
  ASSERT_TRUE(central.ok()) << central.error();
  ASSERT_TRUE((*central)->ensure_table().ok());
  EXPECT_EQ(server.sql("SELECT count(*) FROM information_schema.columns WHERE table_name = 'burn_records'"),
            std::to_string(kRecordColumns.size() + 1));
  // The first schema accounts for four, namely the primary key, the unique `record_id` and the two
  // named indexes; the work order and board serial indexes bring it to six, so a new table matches
  // a migrated one.
  EXPECT_EQ(server.sql("SELECT count(*) FROM pg_indexes WHERE tablename = 'burn_records'"), "6");
}

}  // namespace central_migration
}  // namespace
}  // namespace quarn::records
