// The yield's arithmetic, the serial checks and the heartbeats, on a real station store
// and a real PostgreSQL server started by the test: the station's counts and the line's
// must agree on every case.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "records/board_serials.h"
#include "records/central_database.h"
#include "records/line_view.h"
#include "records/record_sender.h"
#include "records/record_time.h"
#include "records/sample_record.h"
#include "records/station_heartbeat.h"
#include "records/station_store.h"
#include "records/station_yield.h"
#include "support/postgres_server.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {

using testing::PostgresServer;
using testing::TempDir;

// 2026-12-17 10:00:00 UTC; each attempt of a case starts a minute after the one before.
constexpr std::int64_t kBase = 1797501600000;

// The tables below fill this by position: {"S1", "U1", "success", false, true} is a retry, while a
// single trailing true marks rework.
struct Attempt {
  std::string serial;  // "" for none
  std::string uid;     // "" for none (the tool never read it)
  std::string result;
  bool rework = false;
  bool retry = false;  // in a run that retries failed boards
};

// Turns the list order into time, which decides what counts as a first attempt: attempt i starts i
// minutes after first_start and finishes 30 seconds later. For name "c3" the third record is c3-2,
// starting at kBase + 120000.
std::vector<Json> records_of(const std::string& name, const std::vector<Attempt>& attempts,
                             const std::string& work_order, std::int64_t first_start = kBase) {
  std::vector<Json> records;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const Attempt& a = attempts[i];
    const std::string id = name + "-" + std::to_string(i);
    Json r = sample_record(id, a.uid, a.result, "station-a");
    r["started_at"] = iso_local(first_start + static_cast<std::int64_t>(i) * 60000);
    r["finished_at"] = iso_local(first_start + static_cast<std::int64_t>(i) * 60000 + 30000);
    r["recorded_at"] = r["finished_at"];
    r["board_serial"] = a.serial.empty() ? Json() : Json(a.serial);
    r["rework"] = a.rework ? 1 : 0;
    // A retry names the run of the attempt before it, so c2-1 points at run-c2-0. For the first
    // attempt the unsigned i - 1 wraps round, which gives a name that matches no run in the list.
    r["retry_of"] = a.retry ? Json("run-" + name + "-" + std::to_string(i - 1)) : Json();
    r["work_order"] = work_order;
    records.push_back(std::move(r));
  }
  return records;
}

// Each record goes in as a run of its own, so repeated attempts at a board are separate runs
// joined only by serial, UID or retry_of. A failed ASSERT leaves only this helper; the calling
// test goes on.
void add_to_store(StationStore& store, const std::vector<Json>& records) {
  for (const Json& r : records) {
    ASSERT_TRUE(store.add_run(Json{{"run_id", r["run_id"]}, {"station", r["station"]}, {"boards", 1}}, {r}).ok());
  }
}

// passed and failed count attempts, while boards and first_pass count boards. With S1 failed, S1
// retried and passed, and S2 passed, that is 2 passed and 1 failed attempt, 2 boards, and 1 board
// that passed first time.
struct Expected {
  std::int64_t passed, failed, boards, first_pass;
};

TEST(Yield, FirstPassYieldCountsEachBoardsFirstAttemptOnStationAndLine) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  struct Case {
    const char* name;
    std::vector<Attempt> attempts;
    Expected expected;
  };
  // Retries and rework add to passed or failed but do not open a board: the reworked S9 and the
  // passing S2 give 2 passed but 1 board. Without a serial the UID joins attempts, so U1 failed
  // then passed is one board that missed its first pass. An attempt with neither counts as a board
  // by itself when it failed.
  const Case cases[] = {
      {"all pass first time", {{"S1", "U1", "success"}, {"S2", "U2", "success"}}, {2, 0, 2, 2}},
      {"failed then retried and passed",
       {{"S1", "U1", "failed"}, {"S1", "U1", "success", false, true}, {"S2", "U2", "success"}},
       {2, 1, 2, 1}},
      {"failed twice then passed",
       {{"S1", "", "failed"}, {"S1", "", "failed", false, true}, {"S1", "U1", "success", false, true}},
       {1, 2, 1, 0}},
      {"passed again on a new start (no retry, same serial)",
       {{"S1", "U1", "success"}, {"S1", "U1", "success"}},
       {2, 0, 1, 1}},
      {"rework of a board that passed elsewhere",
       {{"S9", "U9", "success", true}, {"S2", "U2", "success"}},
       {2, 0, 1, 1}},
      {"no serials: the UID tells the board",
       {{"", "U1", "failed"}, {"", "U1", "success"}, {"", "U2", "success"}},
       {2, 1, 2, 1}},
      {"no serial and no UID: a failure is its own board", {{"", "", "failed"}, {"", "U2", "success"}}, {1, 1, 2, 1}},
      {"unfinished and interrupted count as failed",
       {{"S1", "", "unfinished"}, {"S2", "", "interrupted"}, {"S3", "U3", "success"}},
       {1, 2, 3, 1}},
      {"a scanned serial tells the board, whatever UID the tool reads",
       {{"S1", "U1", "failed"}, {"S2", "U1", "success"}},
       {1, 1, 2, 1}},
      {"a retry whose first attempt came before the set counts no board",
       {{"S7", "U7", "success", false, true}},
       {1, 0, 0, 0}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The increment here numbers the case for everything after it: WO-3, record ids c3-0 onward
    // and database yield_3 belong together.
    const std::string work_order = "WO-" + std::to_string(++n);
    const std::vector<Json> records = records_of("c" + std::to_string(n), c.attempts, work_order);

    TempDir dir("yield");
    auto store = StationStore::open(dir.path() / "records.sqlite");
    ASSERT_TRUE(store.ok()) << store.error();
    add_to_store(**store, records);
    StationYield yield(**store);
    // Every attempt belongs to the work order and starts at kBase or later, so both questions have
    // the same answer; the first starts exactly at kBase, so the bound must be inclusive.
    for (const auto& counts : {yield.for_work_order(work_order), yield.since(kBase)}) {
      ASSERT_TRUE(counts.ok()) << counts.error();
      EXPECT_EQ(counts->passed, c.expected.passed);
      EXPECT_EQ(counts->failed, c.expected.failed);
      EXPECT_EQ(counts->boards, c.expected.boards);
      EXPECT_EQ(counts->first_pass, c.expected.first_pass);
    }

    const std::string db = "yield_" + std::to_string(n);
    server.sql("CREATE DATABASE " + db);
    auto central = CentralDatabase::connect(server.connection(db), {}, 5);
    ASSERT_TRUE(central.ok()) << central.error();
    ASSERT_TRUE((*central)->ensure_table().ok());
    ASSERT_TRUE(ensure_line_tables((*central)->connection()).ok());
    ASSERT_TRUE((*central)->insert(records).ok());
    auto totals = work_order_totals((*central)->connection(), work_order);
    ASSERT_TRUE(totals.ok()) << totals.error();
    EXPECT_EQ((*totals)["passed"], c.expected.passed);
    EXPECT_EQ((*totals)["failed"], c.expected.failed);
    EXPECT_EQ((*totals)["boards"], c.expected.boards);
    EXPECT_EQ((*totals)["first_pass"], c.expected.first_pass);
    EXPECT_EQ((*totals)["stations"], 1);
  }
}

TEST(Yield, AStoreRecordStillRunningIsNotCounted) {
  TempDir dir("yield");
  auto store = StationStore::open(dir.path() / "records.sqlite");
  ASSERT_TRUE(store.ok());
  std::vector<Json> records = records_of("run", {{"S1", "", "unfinished"}}, "WO");
  // open_run leaves the run in progress, so its unfinished record is not yet a result; the same
  // record given to add_run counts as failed in the table above.
  ASSERT_TRUE((*store)
                  ->open_run(Json{{"run_id", records[0]["run_id"]}, {"station", "station-a"}, {"boards", 1}}, records)
                  .ok());
  auto counts = StationYield(**store).for_work_order("WO");
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(counts->passed + counts->failed + counts->boards, 0);
}

TEST(Yield, PeriodsFollowTheShiftStartsAndARunAcrossMidnightCountsWhereItStarted) {
  auto starts = parse_shift_starts(kDefaultShiftStarts);
  ASSERT_TRUE(starts.ok());
  // Wall times of one day (the tm says local time; the instant is chosen so that the
  // local midnight is kBase).
  struct Case {
    int hour, minute;
    // Minutes after local midnight, so 22 * 60 is 22:00; shift_day says which midnight it counts
    // from.
    int shift_minute;
    int shift_day;  // 0 today, -1 yesterday
  };
  // The times sit on either side of each change of shift or day: 05:59 still belongs to the shift
  // from 22:00 the day before, and 06:00 opens the next one.
  const Case cases[] = {
      {0, 0, 22 * 60, -1}, {5, 59, 22 * 60, -1}, {6, 0, 6 * 60, 0},   {13, 59, 6 * 60, 0},
      {14, 0, 14 * 60, 0}, {21, 59, 14 * 60, 0}, {22, 0, 22 * 60, 0}, {23, 59, 22 * 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    std::tm wall{};
    wall.tm_hour = c.hour;
    wall.tm_min = c.minute;
    // The extra 500 ms must be dropped from both starts. At 14:00 now is kBase + 50400500, and the
    // shift still has to start at kBase + 50400000.
    const std::int64_t now = kBase + (c.hour * 60 + c.minute) * 60000LL + 500;
    const YieldPeriods periods = yield_periods(now, wall, *starts);
    EXPECT_EQ(periods.day_start_ms, kBase);
    EXPECT_EQ(periods.shift_start_minute, c.shift_minute);
    EXPECT_EQ(periods.shift_start_ms, kBase + c.shift_day * 86400000LL + c.shift_minute * 60000LL);
  }
  // Two digits on each side of the colon are required, with hours up to 23 and minutes up to 59.
  for (const char* bad : {"6:00", "24:00", "06:60", "ab:cd", ""}) {
    EXPECT_FALSE(parse_shift_starts({bad}).ok()) << bad;
  }
  EXPECT_FALSE(parse_shift_starts({"06:00", "06:00"}).ok());
  EXPECT_FALSE(parse_shift_starts({}).ok());

  // A run started a minute before midnight and finished after it belongs to the day before.
  TempDir dir("yield");
  auto store = StationStore::open(dir.path() / "records.sqlite");
  ASSERT_TRUE(store.ok());
  const std::int64_t midnight = kBase + 86400000LL;
  add_to_store(**store, records_of("late", {{"S1", "U1", "success"}}, "WO", midnight - 60000));
  add_to_store(**store, records_of("early", {{"S2", "U2", "failed"}}, "WO", midnight + 60000));
  auto today = StationYield(**store).since(midnight);
  ASSERT_TRUE(today.ok());
  EXPECT_EQ(today->passed, 0);
  EXPECT_EQ(today->failed, 1);
  auto yesterday_on = StationYield(**store).since(midnight - 120000);
  EXPECT_EQ(yesterday_on->passed, 1);
}

TEST(BoardSerials, RefusedBeforeAnythingIsFlashed) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  server.sql("CREATE DATABASE serials");
  auto central = CentralDatabase::connect(server.connection("serials"), {}, 5);
  ASSERT_TRUE(central.ok()) << central.error();
  ASSERT_TRUE((*central)->ensure_table().ok());
  // Done here, done on another station of the line, and failed (a retry may take it).
  std::vector<Json> here = records_of("here", {{"DONE-HERE", "U1", "success"}, {"FAILED", "", "failed"}}, "WO");
  std::vector<Json> there = records_of("there", {{"DONE-THERE", "U2", "success"}}, "WO");
  // records_of puts station-a on each record, so the station is changed here; this record goes
  // only to the line and the ones above only to the store, which lets before_source be told apart.
  there[0]["station"] = "station-b";
  ASSERT_TRUE((*central)->insert(there).ok());
  TempDir dir("serials");
  auto store = StationStore::open(dir.path() / "records.sqlite");
  ASSERT_TRUE(store.ok());
  add_to_store(**store, here);

  struct Case {
    const char* name;
    std::vector<SerialEntry> entries;
    std::vector<std::optional<std::string>> problems;
    std::vector<std::string> before;  // source of the earlier success per slot, "" for none
  };
  // The bound counts characters, not bytes: longest_wide has three times the bytes of longest and
  // must still be accepted.
  const std::string longest(kMaxSerialCharacters, 'x');
  std::string longest_wide;
  for (std::size_t i = 0; i < kMaxSerialCharacters; ++i) longest_wide += "\xE5\x8F\xB7";  // 号: 3 bytes
  // A repeated serial is refused on both slots, not just the second. "\xC2\x85" is valid UTF-8 for
  // U+0085, a control character, while "\xFF" is no UTF-8 at all; both are reported as control.
  // The third value of an entry confirms rework: it clears done_before, but the source of the
  // earlier success is still given.
  const Case cases[] = {
      {"fresh serials", {{1, "A-1"}, {2, "A-2"}}, {std::nullopt, std::nullopt}, {"", ""}},
      {"the same serial on two slots",
       {{1, "A-1"}, {2, "A-1"}, {3, "A-3"}},
       {"duplicate", "duplicate", std::nullopt},
       {"", "", ""}},
      {"empty, too long, at the bound",
       {{1, ""}, {2, longest + "x"}, {3, longest}, {4, longest_wide}},
       {"empty", "too_long", std::nullopt, std::nullopt},
       {"", "", "", ""}},
      {"control characters and bytes that are not UTF-8",
       {{1, "A\t1"}, {2, "A\x7f"}, {3, "A\xC2\x85"}, {4, "A\xFF"}, {5, "A\r"}},
       {"control", "control", "control", "control", "control"},
       {"", "", "", "", ""}},
      {"done before here and on the line",
       {{1, "DONE-HERE"}, {2, "DONE-THERE"}, {3, "FAILED"}},
       {"done_before", "done_before", std::nullopt},
       {"station", "central", ""}},
      {"a confirmed rework passes and keeps what it reworks",
       {{1, "DONE-HERE", true}, {2, "DONE-THERE", true}},
       {std::nullopt, std::nullopt},
       {"station", "central"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string central_error;
    const std::vector<SerialVerdict> verdicts = check_serials(c.entries, **store, central->get(), &central_error);
    // Empty means the line answered, so a missing done_before cannot be put down to a failed
    // lookup.
    EXPECT_EQ(central_error, "");
    ASSERT_EQ(verdicts.size(), c.entries.size());
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(verdicts[i].board, c.entries[i].board);
      EXPECT_EQ(verdicts[i].problem, c.problems[i]);
      EXPECT_EQ(verdicts[i].before_source, c.before[i]);
    }
  }

  // History finds a board by its serial as by its UID, here and on the line.
  auto by_serial = (*store)->find_by_uid("DONE-HERE", 10);
  ASSERT_TRUE(by_serial.ok());
  ASSERT_EQ(by_serial->size(), 1u);
  // The search was for a serial, so finding U1 here shows the match was made on board_serial and
  // not on the uid.
  EXPECT_EQ(by_serial->front()["uid"], "U1");
  EXPECT_EQ((*store)->find_by_uid("U1", 10)->size(), 1u);
  auto on_line = (*central)->find_by_uid("DONE-THERE", 10);
  ASSERT_TRUE(on_line.ok()) << on_line.error();
  ASSERT_EQ(on_line->size(), 1u);
  EXPECT_EQ(on_line->front()["station"], "station-b");

  // The line gone: the station's own records still refuse what they know.
  server.sql("DROP TABLE burn_records", "serials");
  // The connection is still open, but the table it reads is gone, so a lookup on the line fails.
  std::string central_error;
  const std::vector<SerialVerdict> verdicts =
      check_serials({{1, "DONE-HERE"}, {2, "DONE-THERE"}}, **store, central->get(), &central_error);
  EXPECT_NE(central_error, "");
  EXPECT_EQ(verdicts[0].problem, std::optional<std::string>("done_before"));
  // A failed lookup on the line is reported through central_error and does not refuse the serial:
  // only the line knew DONE-THERE, so it passes.
  EXPECT_EQ(verdicts[1].problem, std::nullopt);
}

TEST(Heartbeat, ARunningSenderShowsItsStationOnlineAndASilentOneGoesOffline) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  server.sql("CREATE DATABASE line");
  TempDir dir("beat");
  auto store = StationStore::open(dir.path() / "records.sqlite");
  ASSERT_TRUE(store.ok());
  // Times follow the real clock, because the shift totals and the online state are judged against
  // the present. S1 starts a minute ago and S2 now, so S2's failure is the last result.
  add_to_store(**store, records_of("beat", {{"S1", "U1", "success"}, {"S2", "", "failed"}}, "WO-7", now_ms() - 60000));

  SenderOptions options;
  options.heartbeat_interval = std::chrono::milliseconds(100);
  options.first_backoff = std::chrono::milliseconds(50);
  const std::string connection = server.connection("line");
  auto beats = [&] { return server.sql("SELECT count(*) FROM station_heartbeat WHERE station = 'station-a'", "line"); };
  auto seen = [&] { return server.sql("SELECT seen_at FROM station_heartbeat", "line"); };
  {
    // The sender lives only inside this block: a beat written later would overwrite the seen_at
    // that the test ages by hand.
    RecordSender sender(
        **store,
        [&] {
          return SenderConnection{connection, std::nullopt, "station-a"};
        },
        nullptr, options);
    ASSERT_TRUE(sender.wait_until_up_to_date(std::chrono::seconds(30)));
    std::string first;
    // Being up to date covers the records and not the first beat, so this polls for it, for up to
    // 10 seconds of sleep.
    for (int i = 0; i < 200 && (first = seen()).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(first, "") << server.notes();
    std::string later = first;
    for (int i = 0; i < 200 && later == first; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      later = seen();
    }
    EXPECT_NE(later, first) << "the heartbeat is written again while the sender runs";
    EXPECT_EQ(beats(), "1") << "one row per station";
  }

  auto central = CentralDatabase::connect(connection, {}, 5);
  ASSERT_TRUE(central.ok());
  // An hour back is before both starts, so S1 and S2 both fall into this shift: 1 of 2 boards
  // passed first time, hence fpy 0.5.
  const std::string shift_start = iso_local(now_ms() - 3600000);
  auto stations = line_stations((*central)->connection(), shift_start);
  ASSERT_TRUE(stations.ok()) << stations.error();
  ASSERT_EQ(stations->size(), 1u);
  const Json& row = (*stations)[0];
  EXPECT_EQ(row["station"], "station-a");
  EXPECT_EQ(row["online"], true);
  EXPECT_EQ(row["waiting"], 0);
  EXPECT_EQ(row["work_order"], "WO-7");
  EXPECT_EQ(row["last_result"], "failed");
  EXPECT_EQ(row["shift"]["passed"], 1);
  EXPECT_EQ(row["shift"]["failed"], 1);
  EXPECT_EQ(row["shift"]["fpy"], 0.5);

  // Silent for more than two minutes: offline, still listed (seen within 24 hours).
  server.sql("UPDATE station_heartbeat SET seen_at = now() - interval '121 seconds'", "line");
  // 25 hours is past the 24-hour limit for being listed, so the list must still hold one station.
  server.sql("INSERT INTO station_heartbeat (station, seen_at) VALUES ('station-gone', now() - interval '25 hours')",
             "line");
  stations = line_stations((*central)->connection(), shift_start);
  ASSERT_TRUE(stations.ok());
  ASSERT_EQ(stations->size(), 1u) << stations->dump();
  EXPECT_EQ((*stations)[0]["online"], false);

  auto runs = station_runs((*central)->connection(), "station-a", 20);
  ASSERT_TRUE(runs.ok()) << runs.error();
  ASSERT_EQ(runs->size(), 2u);
  EXPECT_EQ((*runs)[0]["boards"][0]["board_serial"], "S2");
  EXPECT_EQ((*runs)[1]["boards"][0]["board_serial"], "S1");
}

// IT makes the line's tables from docs/records.sql: the same statements the sender runs.
TEST(Heartbeat, DocumentedLineTablesAreTheOnesTheSenderMakes) {
  const std::string documented =
      testing::read_file(std::filesystem::path(QUARN_FIXTURES_DIR) / ".." / ".." / "docs" / "records.sql");
  // An exact substring search: a change to the statements, even in spacing, has to be made in
  // docs/records.sql too.
  EXPECT_NE(documented.find(line_tables_sql()), std::string::npos);
}

}  // namespace
}  // namespace quarn::records
