// The records against a real PostgreSQL server started by the test, through the real
// ODBC driver: the sender's cases, two stations at once, and the commands end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "records/central_database.h"
#include "records/record_columns.h"
#include "records/record_sender.h"
#include "records/record_time.h"
#include "records/sample_record.h"
#include "records/station_store.h"
#include "support/bridge_driver.h"
#include "support/postgres_server.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {

using testing::PostgresServer;
using testing::TempDir;

// Each id gets its own uid ("r1" gives "uid-r1"), so two records share a uid only where a test
// sets that by hand. The start time is fixed and carries a +08:00 offset, which the round trip
// test below compares as an instant.
Json record(const std::string& id, const std::string& station = "s1") {
  Json r = sample_record(id, "uid-" + id, "success", station);
  r["started_at"] = "2026-12-17T10:32:01.000+08:00";
  return r;
}

// names("up", 3) gives up0, up1, up2, and a count of 0 gives an empty list. The order matters: it
// is the order in which the records are added and the order expected on the server.
std::vector<std::string> names(const std::string& prefix, int count) {
  std::vector<std::string> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// One run of one board per id, so every id becomes a separate write to the store. The ASSERT needs
// a void function and leaves only this helper: after a failure the test is marked failed, but the
// caller goes on.
void add_runs(StationStore& store, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    Json run{{"run_id", "run-" + id}, {"station", "s1"}, {"boards", 1}};
    ASSERT_TRUE(store.add_run(run, {record(id)}).ok());
  }
}

// Newlines go between the ids and none at the end, so {"k0", "k1"} gives "k0\nk1". That is the
// form in which the server's one-column answer is compared.
std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : "\n") + id;
  return text;
}

// Waits (bounded) until `done` holds; no time is asserted.
bool eventually(const std::function<bool()>& done, int seconds = 60) {
  // Twenty polls a second at 50 ms each, so the default of 60 s makes 1200 polls. The time spent
  // in `done` comes on top, so this is the shortest wait before giving up, not an exact limit.
  for (int i = 0; i < seconds * 20; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One more look after the last sleep, so that a condition met during it still counts.
  return done();
}

SenderOptions quick_options() {
  SenderOptions options;
  options.batch_size = 4;  // several batches for a few records
  // Short waits between attempts let the case with the stopped server reach a new attempt well
  // within the limit of `eventually`.
  options.first_backoff = std::chrono::milliseconds(50);
  options.longest_backoff = std::chrono::milliseconds(400);
  options.timeout_seconds = 3;
  return options;
}

// All cases share one server, but each has its own database and store. A case returns the ids it
// expects in upload order, and the loop at the end compares them with the table, so the checks for
// order and duplicates are written once. A case that stops the server must start it again before
// it returns.
TEST(RecordSender, UploadsEveryRecordOnceInOrder) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();

  struct Case {
    const char* name;
    // Runs the case against a fresh store and database; answers the ids the server must hold.
    std::function<std::vector<std::string>(StationStore&, const std::string& connection, const std::string& db)> run;
  };
  const Case cases[] = {
      {"server up",
       [&](StationStore& store, const std::string& connection, const std::string&) {
         // Nine records at four to a batch need at least three uploads, so the order is checked
         // across batch borders too.
         add_runs(store, names("up", 9));
         RecordSender sender(
             store,
             [&] {
               return SenderConnection{connection, {}};
             },
             nullptr, quick_options());
         sender.wake();
         // An empty queue in the store does not show that the sender's own status has caught up,
         // so the test waits for both before it compares the status.
         EXPECT_TRUE(eventually([&] { return *store.unsent_count() == 0; }));
         EXPECT_TRUE(sender.wait_until_up_to_date(std::chrono::seconds(30)));
         // The whole object is compared: an extra key, or a missing one where null is expected,
         // fails as well.
         EXPECT_EQ(
             sender.status(),
             (Json{{"state", "up_to_date"},
                   {"cause", nullptr},
                   {"waiting", 0},
                   {"unreachable_since", nullptr},
                   {"last_error", nullptr},
                   {"rejected", 0},
                   {"rejected_error", nullptr}}));
         return names("up", 9);
       }},
      {"server down, then up",
       [&](StationStore& store, const std::string& connection, const std::string&) {
         // The case's database was created before this stop and has to survive the restart, since
         // the final queries read it.
         server.stop();
         add_runs(store, names("early", 3));
         // The list and its mutex are declared before the sender because locals are destroyed in
         // reverse order: the callback can use them for as long as the sender lives.
         std::vector<Json> statuses;
         std::mutex seen;
         RecordSender sender(
             store,
             [&] {
               return SenderConnection{connection, {}};
             },
             [&](const Json& status) {
               std::lock_guard lock(seen);
               statuses.push_back(status);
             },
             quick_options());
         // A set time here proves that an attempt has already failed before the second group of
         // records is added.
         EXPECT_TRUE(eventually([&] { return !sender.status()["unreachable_since"].is_null(); }));
         add_runs(store, names("late", 3));
         sender.wake();
         // Three early and three late records make six, so what is added during the outage is
         // counted too.
         EXPECT_TRUE(eventually([&] { return sender.status()["waiting"] == 6; }));
         // One copy for both checks, because the live status may change between two calls.
         const Json waiting = sender.status();
         EXPECT_EQ(waiting["state"], "waiting");
         EXPECT_TRUE(waiting["last_error"].is_string());
         // Failed attempts must leave every record unsent in the store.
         EXPECT_EQ(*store.unsent_count(), 6);
         // The sender still holds the connection string taken before the stop, so the restarted
         // server must answer to that same string.
         EXPECT_TRUE(server.start()) << server.notes();
         // Nothing wakes the sender after the restart; it has to find the server again through its
         // own attempts.
         EXPECT_TRUE(eventually([&] { return sender.status()["state"] == "up_to_date"; }));
         // Declared after the sender, so it is released before the sender is destroyed, and a
         // callback waiting for the mutex can still finish.
         std::lock_guard lock(seen);
         // Only a lower bound, as the number of reports may vary with timing.
         EXPECT_GE(statuses.size(), 2u);
         auto ids = names("early", 3);
         for (const auto& id : names("late", 3)) ids.push_back(id);
         return ids;
       }},
      {"killed between the server's insert and the local mark",
       [&](StationStore& store, const std::string& connection, const std::string& db) {
         add_runs(store, names("k", 6));
         {
           SenderOptions stop_after_upload = quick_options();
           // All six records must fit in the one batch that is uploaded before the stop. With the
           // usual four, the server would hold 4 rows at that point and not the 6 checked below.
           stop_after_upload.batch_size = 100;
           // Atomic because the hook sets it while the test's thread polls it.
           std::atomic<bool> stopped{false};
           stop_after_upload.after_upload = [&](std::size_t) {
             stopped = true;
             return false;  // the sender ends here, as a killed process would
           };
           RecordSender sender(
               store,
               [&] {
                 return SenderConnection{connection, {}};
               },
               nullptr, stop_after_upload);
           // The block ends after this wait and destroys the first sender, so the second one below
           // has the store to itself.
           EXPECT_TRUE(eventually([&] { return stopped.load(); }));
         }
         EXPECT_EQ(server.sql("SELECT count(*) FROM burn_records", db), "6");
         EXPECT_EQ(*store.unsent_count(), 6);  // nothing marked
         // For this sender all six records are still unsent, so it uploads rows the server already
         // has. They must be marked as sent without a second copy appearing; the loop's count of
         // duplicates checks that.
         RecordSender again(
             store,
             [&] {
               return SenderConnection{connection, {}};
             },
             nullptr, quick_options());
         EXPECT_TRUE(eventually([&] { return *store.unsent_count() == 0; }));
         return names("k", 6);
       }},
      {"the same record sent twice",
       [&](StationStore& store, const std::string& connection, const std::string&) {
         auto central = CentralDatabase::connect(connection, {}, 5);
         EXPECT_TRUE(central.ok()) << (central ? "" : central.error());
         // No sender has run against this new database yet, so the table has to be created before
         // the direct inserts.
         EXPECT_TRUE((*central)->ensure_table().ok());
         EXPECT_TRUE((*central)->insert({record("twice0")}).ok());
         // A batch of one known and one new record: twice0 must not make the batch fail, and
         // twice1 must still be added.
         EXPECT_TRUE((*central)->insert({record("twice0"), record("twice1")}).ok());
         // The store knows nothing of these inserts. It offers twice1, which the server has, and
         // twice2, which it does not, so the table must end with twice0, twice1, twice2.
         add_runs(store, {"twice1", "twice2"});
         RecordSender sender(
             store,
             [&] {
               return SenderConnection{connection, {}};
             },
             nullptr, quick_options());
         EXPECT_TRUE(eventually([&] { return *store.unsent_count() == 0; }));
         return names("twice", 3);
       }},
      {"a damaged local store",
       [&](StationStore&, const std::string& connection, const std::string&) {
         // A store of its own: sent records, then unsent ones, then damage and a restart.
         TempDir dir("damaged");
         const auto file = dir.path() / "records.sqlite";
         {
           auto store = StationStore::open(file);
           add_runs(**store, names("sent", 4));
           RecordSender sender(
               **store,
               [&] {
                 return SenderConnection{connection, {}};
               },
               nullptr, quick_options());
           EXPECT_TRUE(eventually([&] { return *(*store)->unsent_count() == 0; }));
         }
         {
           auto store = StationStore::open(file);
           // No sender exists in this block, so these two records stay unsent until after the
           // damage.
           add_runs(**store, names("queued", 2));
         }
         {
           auto store = StationStore::open(file);  // folds the journal into the file
         }
         // Opening for both reading and writing keeps the existing content, so only the first
         // bytes are overwritten and the rest of the file stays.
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(0);
         f << "this is no database header!!!!!";
         // Closing writes out the buffered bytes; the store must not be opened before that.
         f.close();
         auto store = StationStore::open(file);
         EXPECT_TRUE(store.ok());
         // A damaged file does not make the opening fail: the store comes up usable and reports
         // the damage in its notice.
         EXPECT_NE((*store)->notice().find("damaged"), std::string::npos);
         add_runs(**store, {"fresh0"});
         RecordSender sender(
             **store,
             [&] {
               return SenderConnection{connection, {}};
             },
             nullptr, quick_options());
         EXPECT_TRUE(eventually([&] { return *(*store)->unsent_count() == 0; }));
         // What was sent stays on the server; the unsent ones come from the journal beside
         // the store, then the new store's own.
         std::vector<std::string> ids = names("sent", 4);
         for (const std::string& id : names("queued", 2)) ids.push_back(id);
         ids.push_back("fresh0");
         return ids;
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives case0, case1 and so on, so rows left by one case cannot reach the counts of the next.
    const std::string db = "case" + std::to_string(n++);
    server.sql("CREATE DATABASE " + db);
    TempDir dir("sender");
    auto store = StationStore::open(dir.path() / "records.sqlite");
    ASSERT_TRUE(store.ok()) << store.error();
    const std::vector<std::string> expected = c.run(**store, server.connection(db), db);
    // Catches a case that left the server stopped, before the queries below would fail for that
    // reason.
    ASSERT_TRUE(server.running()) << server.notes();
    // Sorting by the table's id, not by record_id, shows the order in which the rows were
    // inserted.
    EXPECT_EQ(server.sql("SELECT record_id FROM burn_records ORDER BY id", db), joined(expected));
    // All rows less the different ids: seven rows with six different ids would give 1.
    EXPECT_EQ(server.sql("SELECT count(*) - count(DISTINCT record_id) FROM burn_records", db), "0");
  }
}

TEST(CentralDatabase, RecordsComeBackAsTheyWentInWithTheirTimesInLocalForm) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  auto central = CentralDatabase::connect(server.connection(), {}, 5);
  ASSERT_TRUE(central.ok()) << central.error();
  Status created = (*central)->ensure_table();
  ASSERT_TRUE(created.ok()) << created.error();
  ASSERT_TRUE((*central)->ensure_table().ok());  // present: nothing to do
  Json first = record("r1");
  // Cyrillic, Chinese and both kinds of quotes must pass through the driver unchanged.
  first["last_error"] = "ошибка \"quoted\" 'single' 中文";
  first["exit_code"] = 3;
  // Above 2147483647, the largest 32-bit value, so a column or binding of that width could not
  // hold it.
  first["image_bytes"] = 5000000000LL;
  Json second = record("r2");
  // The same uid on both records lets one lookup return the two of them.
  second["uid"] = first["uid"];
  second["result"] = "failed";
  second["recorded_at"] = "2026-12-17T10:40:00.000+08:00";
  Status inserted = (*central)->insert({first, second});
  ASSERT_TRUE(inserted.ok()) << inserted.error();
  auto found = (*central)->find_by_uid(first["uid"].get<std::string>(), 10);
  ASSERT_TRUE(found.ok()) << found.error();
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0]["record_id"], "r2");  // newest first
  const Json& back = (*found)[1];
  // Walking the column list means that a column added there is compared here without a change to
  // the test.
  for (const Column& column : kRecordColumns) {
    const std::string name(column.name);
    // Times are compared as instants because the text may return with another offset:
    // 10:32:01+08:00 and 02:32:01+00:00 are equal. A time that is null takes the other branch and
    // must come back null.
    if (column.kind == ColumnKind::Time && first[name].is_string()) {
      EXPECT_EQ(parse_iso(back[name].get<std::string>()), parse_iso(first[name].get<std::string>())) << name;
    } else {
      EXPECT_EQ(back[name], first[name]) << name;
    }
  }
  // Both records have this uid, but r2 failed, so the answer has to come from r1.
  auto earlier = (*central)->last_success(first["uid"].get<std::string>());
  ASSERT_TRUE(earlier.ok() && earlier->has_value());
  EXPECT_EQ((*earlier)->station, "s1");
  auto version = (*central)->server_version();
  ASSERT_TRUE(version.ok());
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(version->rfind("PostgreSQL", 0), 0u) << *version;
}

}  // namespace
}  // namespace quarn::records

namespace quarn::records {
namespace {

// IT creates the table from docs/records.sql: it must be what the sender would create.
TEST(CentralDatabase, DocumentedSchemaIsTheOneTheSenderCreates) {
  const std::string documented =
      testing::read_file(std::filesystem::path(QUARN_FIXTURES_DIR) / ".." / ".." / "docs" / "records.sql");
  // The document may have other text around the schema, but the schema itself must appear in it
  // character for character.
  EXPECT_NE(documented.find(burn_records_schema_sql()), std::string::npos);
}

}  // namespace
}  // namespace quarn::records
