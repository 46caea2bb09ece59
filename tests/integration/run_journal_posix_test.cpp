// The run journal with real tool processes: the records of a run exist from its start,
// each board's result line closes its record as it is relayed, and neither a tool nor an
// application killed mid-run leaves a board without a record or with two.
#include <gtest/gtest.h>

#include <set>

#include "integration/journal_station.h"
#include "records/child_process_posix.h"
#include "records/record_time.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Child;
using testing::Recorder;
using testing::Station;
using testing::TempDir;
using testing::write_tool;

const std::vector<std::string>& kArgs = testing::kStationArgs;

// `board` is the tool's own count from 1, not the interface's row: with the context below, tool
// boards 1, 2 and 3 stand for rows 2, 4 and 5. It also supplies the last digit of the seconds, so
// it must stay below 10.
std::string result_line(int board, const std::string& uid, const char* status) {
  return "[Burn thread-" + std::to_string(board) + "][10:00:0" + std::to_string(board) + "] [INFO] task.py:88 Board-" +
         std::to_string(board) + " [UID: " + uid + "] [Storage: 8 GB] Status: " + status;
}

// The context an interface sends: three boards on rows 2, 4 and 5.
Json context(const std::string& run_id) {
  return Json{{"run_id", run_id},
              {"retry_of", nullptr},
              {"started_by", "hands-free"},
              {"mode", "operator"},
              {"recipe", {{"name", "K2 line"}, {"version", 3}, {"digest", "ab12"}}},
              {"work_order", "WO-7"},
              {"boards",
               {{{"board", 2}, {"serial", "SN-2"}, {"rework", false}},
                {{"board", 4}, {"serial", "SN-4"}, {"rework", true}},
                {{"board", 5}, {"serial", ""}, {"rework", false}}}}};
}

// What one record must hold, listed in the order the store returns the rows. `state` and `result`
// differ on purpose: a board without a result is `unfinished` in both when its tool ended, but has
// state `interrupted` and result `unfinished` when the application died.
struct Expected {
  std::int64_t board;
  const char* state;
  const char* result;
  const char* uid;
};

// The size assertion ends only this helper, not the test that called it. The whole set of records
// is printed on a mismatch, since a missing or doubled row is hard to tell from the counts alone.
void expect_boards(const std::vector<Json>& found, const std::vector<Expected>& expected) {
  ASSERT_EQ(found.size(), expected.size()) << Json(found).dump(1);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(expected[i].board));
    EXPECT_EQ(found[i]["board"], expected[i].board);
    EXPECT_EQ(found[i]["state"], expected[i].state);
    EXPECT_EQ(found[i]["result"], expected[i].result);
    EXPECT_EQ(found[i]["uid"], expected[i].uid);
  }
}

TEST(RunJournal, EachBoardIsRecordedFromTheLinesAsTheRunnerRelaysThem) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<Expected> boards;
  };
  // In the first case tool board 1 closes row 2, and its byte 0xFF is stored as the replacement
  // character EF BF BD. Tool board 2 reports FAILED and then SUCCESS, and row 4 stays failed. Tool
  // board 3 shows only progress, so row 5 ends unfinished.
  const std::vector<Case> cases = {
      {"two results (one UID not UTF-8) and a board that never told one",
       "echo 'Board 1 burn progress 10%'; echo 'Board 3 burn progress 5%'\n"
       "echo '" +
           result_line(1,
                       "A\xff"
                       "B",
                       "SUCCESS") +
           "'\n"
           "echo '" +
           result_line(2, "C-2", "FAILED") +
           "'\n"
           "echo '" +
           result_line(2, "C-2", "SUCCESS") +
           "'\n"  // a board's record is closed once
           "exit 1",
       {{2, "finished", "success",
         "A\xEF\xBF\xBD"
         "B"},
        {4, "finished", "failed", "C-2"},
        {5, "unfinished", "unfinished", ""}}},
      {"the tool killed with SIGKILL after its first result",
       "echo 'Board 2 burn progress 40%'\n"
       "echo '" +
           result_line(1, "D-1", "SUCCESS") +
           "'\n"
           "kill -KILL $$",
       {{2, "finished", "success", "D-1"}, {4, "unfinished", "unfinished", ""}, {5, "unfinished", "unfinished", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("journal");
    write_tool(dir.path(), c.script);
    Station station(dir.path());
    Recorder recorder;
    // The command answers ok in both cases, although the tool exits with 1 in one and is killed in
    // the other: a failing tool is recorded, not reported as a failed command.
    ASSERT_TRUE(station.run(context("run-1"), recorder).ok());
    const std::vector<Json> found = station.run_records("run-1");
    expect_boards(found, c.boards);
    for (const Json& record : found) {
      EXPECT_EQ(record["started_by"], "hands-free");
      EXPECT_EQ(record["work_order"], "WO-7");
      EXPECT_EQ(record["recipe_name"], "K2 line");
      EXPECT_EQ(record["recipe_version"], 3);
      EXPECT_EQ(record["product"], "K2");
      // Holds for the killed tool and for boards that never reported a result as well: the end of
      // the run fills in the exit code and finish time of each record.
      EXPECT_FALSE(record["exit_code"].is_null());
      EXPECT_FALSE(record["finished_at"].is_null());
    }
    EXPECT_EQ(found[0]["port"], "COM3");
    EXPECT_EQ(found[1]["board_serial"], "SN-4");
    EXPECT_EQ(found[1]["rework"], 1);
    // Row 5 was sent with an empty serial, which is stored as null rather than as an empty text.
    EXPECT_TRUE(found[2]["board_serial"].is_null());
    // Unfinished boards wait for upload too, so the count is 3 and not just the number of boards
    // with a result.
    EXPECT_EQ((*station.records.store())->unsent_count().value(), 3);
  }
}

TEST(RunJournal, APageCompletesTheJournaledRunAndNeverDoublesIt) {
  TempDir dir("journal");
  write_tool(dir.path(),
             "echo '" + result_line(1, "E-1", "SUCCESS") + "'; echo '" + result_line(2, "E-2", "FAILED") + "'; exit 1");
  Station station(dir.path());
  Recorder first, second;
  ASSERT_TRUE(station.run(context("run-new-page"), first).ok());
  ASSERT_TRUE(station.run(Json(), second).ok());  // an old page: no context
  const std::vector<Json> journaled = station.run_records("run-new-page");
  ASSERT_EQ(journaled.size(), 3u);

  // Both runs fail on tool board 2, but its row differs: 4 in the run with a context, 2 in the run
  // without one, where rows are counted 1 to 3.
  auto page_boards = [](std::int64_t failed_row) {
    return Json::array({{{"board", failed_row}, {"uid", "E-2"}, {"result", "failed"}, {"last_error", "E17 write"}}});
  };
  // The page that knows the run's id.
  CommandResult completed = station.records.record_burn_run(
      Json{{"run_id", "run-new-page"}, {"args", kArgs}, {"exit_code", 1}, {"boards", page_boards(4)}});
  ASSERT_TRUE(completed.ok()) << completed.error();
  EXPECT_EQ((*completed)["run_id"], "run-new-page");
  std::set<std::string> ids;
  // The journaled record ids must reappear in the answer, which shows that the completion updates
  // the existing records instead of inserting a second set under new ids.
  for (const Json& r : (*completed)["records"]) ids.insert(r["record_id"].get<std::string>());
  for (const Json& r : journaled) EXPECT_TRUE(ids.contains(r["record_id"].get<std::string>()));
  EXPECT_EQ(station.run_records("run-new-page")[1]["last_error"], "E17 write");

  // The old page knows only the arguments: the newest journaled run of them it completes.
  CommandResult old =
      station.records.record_burn_run(Json{{"args", kArgs}, {"exit_code", 1}, {"boards", page_boards(2)}});
  ASSERT_TRUE(old.ok()) << old.error();
  const std::string old_run = (*old)["run_id"].get<std::string>();
  EXPECT_NE(old_run, "run-new-page");
  const std::vector<Json> old_records = station.run_records(old_run);
  ASSERT_EQ(old_records.size(), 3u);  // rows 1..3 from --batch_num
  EXPECT_EQ(old_records[1]["last_error"], "E17 write");
  // Without a context nobody names who started the run, and the record falls back to `operator`;
  // the run with a context would say `hands-free`.
  EXPECT_EQ(old_records[0]["started_by"], "operator");

  // Two runs, three records each: the history, the queue and the report read these.
  auto runs = (*station.records.store())->recent_runs(10);
  ASSERT_TRUE(runs.ok());
  EXPECT_EQ(runs->size(), 2u);
  EXPECT_EQ((*station.records.store())->unsent_count().value(), 6);
}

TEST(RunJournal, AStoreThatCannotBeWrittenRefusesTheRunBeforeTheToolStarts) {
  TempDir dir("journal");
  // The tool's only effect is this marker file, so its absence later proves that the tool was
  // never launched.
  write_tool(dir.path(), "touch started");
  // A regular file where the store's parent folder should be makes opening fail whatever the
  // account's rights; removing write permission would not stop a test run as root.
  testing::write_file(dir.path() / "not-a-folder", "x");
  Station station(dir.path(), dir.path() / "not-a-folder" / "records.sqlite");
  Recorder recorder;
  const CommandResult answer = station.run(context("run-refused"), recorder);
  ASSERT_FALSE(answer.ok());
  // `rfind` with position 0 compares only the beginning of the text, leaving the cause inside the
  // parentheses free to vary.
  EXPECT_EQ(answer.error().rfind("The run was not started: its records cannot be written (", 0), 0u) << answer.error();
  EXPECT_FALSE(fs::exists(dir.path() / "started"));
  // The progress window's log says so too; no line of a tool.
  EXPECT_EQ(recorder.texts(), std::vector<std::string>{answer.error()});
}

TEST(RunJournal, AnApplicationKilledMidRunLeavesItsUnfinishedBoardsInterrupted) {
  TempDir dir("journal");
  // The `relayed` line comes after the result line, so once it is seen the result has already been
  // handled. The long sleep keeps the tool running, with rows 2 and 5 still open, when the
  // application is killed.
  write_tool(dir.path(), "echo '" + result_line(2, "F-2", "SUCCESS") + "'; sleep 0.2; echo relayed; sleep 30");
  {
    // The station lives in a separate process, so the test learns of its progress only through the
    // messages the child says, and killing it leaves this process able to inspect the store.
    Child application([&](Child& self) {
      Station station(dir.path());
      Recorder recorder;
      station.start(context("run-killed"), recorder);
      self.say(recorder.wait_event("relayed\n") ? "relayed" : "no line");
    });
    ASSERT_TRUE(application.started());
    ASSERT_EQ(application.hear(), "relayed");
    application.kill_now();
  }
  // Opening a station on the same folder is what a restart does. The boards left open by the dead
  // application now read as interrupted, while row 4 keeps the result it got before the kill.
  Station next(dir.path());
  expect_boards(
      next.run_records("run-killed"),
      {{2, "interrupted", "unfinished", ""}, {4, "finished", "success", "F-2"}, {5, "interrupted", "unfinished", ""}});
  for (const Json& record : next.run_records("run-killed")) EXPECT_FALSE(record["finished_at"].is_null());
  // Uploaded like any other record, and the operator is told which slots.
  EXPECT_EQ((*next.records.store())->unsent_count().value(), 3);
  CommandResult notice = next.records.interrupted_runs();
  ASSERT_TRUE(notice.ok()) << notice.error();
  ASSERT_EQ(notice->size(), 1u);
  EXPECT_EQ((*notice)[0]["run_id"], "run-killed");
  // Row 4 is left out because its record was closed before the kill; only the slots whose outcome
  // is unknown are named.
  EXPECT_EQ((*notice)[0]["boards"], Json::array({2, 5}));
  EXPECT_TRUE((*notice)[0]["seen_at"].is_string());

  // The notice outlives another start until it is acknowledged.
  Station again(dir.path());
  EXPECT_EQ(again.records.interrupted_runs()->size(), 1u);
  ASSERT_TRUE(again.records.acknowledge_interrupted_runs({}).ok());
  EXPECT_TRUE(again.records.interrupted_runs()->empty());
  // Acknowledging removes the notice only; the three records of the run stay in the store.
  EXPECT_EQ(again.run_records("run-killed").size(), 3u);
}

TEST(RunJournal, ACopyOfTheStoreTakenWhileARunWritesHoldsEveryBoardClosedBeforeIt) {
  TempDir dir("journal");
  std::string script;
  // Each board prints its result, then a tick 0.1 s later, then pauses again, which gives the test
  // time to copy the store between two results.
  for (int board = 1; board <= 3; ++board) {
    script += "echo '" + result_line(board, "G-" + std::to_string(board), "SUCCESS") + "'; sleep 0.1; echo tick " +
              std::to_string(board) + "; sleep 0.1\n";
  }
  write_tool(dir.path(), script);
  Station station(dir.path());
  Recorder recorder;
  // `start` is used instead of `run` because the copies must be taken while the tool is still
  // writing.
  station.start(context("run-copied"), recorder);
  const fs::path store = dir.path() / "records.sqlite";
  for (int board = 1; board <= 3; ++board) {
    // Every line after a result line is relayed only once that board's record is durable.
    ASSERT_TRUE(recorder.wait_event("tick " + std::to_string(board) + "\n"));
    const fs::path copy = dir.path() / ("copy-" + std::to_string(board));
    fs::create_directories(copy);
    // With SQLite's write-ahead log, recent commits may exist only in the `-wal` file, so the
    // database file alone could miss a closed board. The error code overload keeps a companion
    // file that does not exist from throwing.
    for (const char* suffix : {"", "-wal", ".journal"}) {
      std::error_code ec;
      fs::copy_file(store.string() + suffix, copy / (std::string("records.sqlite") + suffix), ec);
    }
  }
  ASSERT_TRUE(recorder.wait_answer());
  for (int board = 1; board <= 3; ++board) {
    SCOPED_TRACE("copy after board " + std::to_string(board));
    auto copied = records::StationStore::open(dir.path() / ("copy-" + std::to_string(board)) / "records.sqlite");
    ASSERT_TRUE(copied.ok()) << copied.error();
    auto found = (*copied)->run_records("run-copied");
    ASSERT_TRUE(found.ok());
    ASSERT_EQ(found->size(), 3u);  // opened whole at the start
    int closed = 0;
    for (const Json& record : *found) closed += record["result"] == "success";
    // A lower bound, because the copy may be taken late: the one made after tick 2 must hold two
    // closed boards but may already hold the third.
    EXPECT_GE(closed, board);
  }
}

// The progress window counts each board from the run's set-up, just before it asks for the
// run: the records start there too, not after run_quarn's wait nor at a first progress line.
TEST(RunJournal, EveryBoardStartsWhenTheRunIsAskedFor) {
  TempDir dir("journal");
  write_tool(dir.path(), "sleep 0.3; echo 'Board 1 burn progress 1%'; echo '" + result_line(1, "S-1", "SUCCESS") +
                             "'; exit 0");
  // The 1500 ms is the wait before the tool starts; it is made long enough to tell a start time
  // taken at the request from one taken after the wait.
  Station station(dir.path(), {}, 1500ms);
  Recorder recorder;
  const std::int64_t asked_at = records::now_ms();
  ASSERT_TRUE(station.run(context("run-timed"), recorder).ok());
  const std::vector<Json> found = station.run_records("run-timed");
  ASSERT_EQ(found.size(), 3u);
  const std::optional<std::int64_t> started = records::parse_iso(found[0]["started_at"].get<std::string>());
  ASSERT_TRUE(started.has_value()) << found[0]["started_at"];
  EXPECT_GE(*started, asked_at - 1);  // the text keeps milliseconds
  // A start stamped after the wait would be at least 1500 ms past `asked_at`, and one stamped at
  // the first progress line about 1800 ms, so both would break this limit.
  EXPECT_LT(*started, asked_at + 1000) << "started after the wait";
  for (const Json& record : found) EXPECT_EQ(record["started_at"], found[0]["started_at"]);
  const std::optional<std::int64_t> finished = records::parse_iso(found[0]["finished_at"].get<std::string>());
  ASSERT_TRUE(finished.has_value());
  EXPECT_GE(*finished, asked_at + 1500);
}

// A page that sends no boards' numbers retries boards 2 and 3 with their ports: the journal
// keeps their rows, so the page's completion and the records speak of the same boards.
TEST(RunJournal, AnOlderPagesRetryKeepsTheRowsOfTheBoardsItRetries) {
  TempDir dir("journal");
  Station station(dir.path());
  write_tool(dir.path(), "echo '" + result_line(1, "R-1", "SUCCESS") + "'; echo '" + result_line(2, "R-2", "FAILED") +
                             "'; echo '" + result_line(3, "R-3", "FAILED") + "'; exit 1");
  Recorder first;
  ASSERT_TRUE(station.run(Json(), first).ok());
  // The run was started without a context, so the page has no id for it. Completing it by its
  // arguments returns the id that the retry refers to below.
  CommandResult first_completed = station.records.record_burn_run(
      Json{{"args", kArgs}, {"exit_code", 1}, {"boards", Json::array({{{"board", 2}, {"result", "failed"}}})}});
  ASSERT_TRUE(first_completed.ok()) << first_completed.error();
  const std::string first_run = (*first_completed)["run_id"];

  // The retry passes only the ports of the two failed boards, and the tool counts from 1 again:
  // its board 1 is COM4, row 2, and its board 2 is COM5, row 3. Plain counting would give rows 1
  // and 2.
  const std::vector<std::string> retry_args = {"-p", "K2", "-l", "serial", "-i", "", "--batch_num", "2", "--serial",
                                               "COM4,COM5"};
  write_tool(dir.path(),
             "echo '" + result_line(1, "R-2", "SUCCESS") + "'; echo '" + result_line(2, "R-3", "FAILED") + "'; exit 1");
  Recorder retry;
  ASSERT_TRUE(station.run(Json(), retry, retry_args).ok());
  CommandResult completed = station.records.record_burn_run(
      Json{{"args", retry_args},
           {"exit_code", 1},
           {"retry_of", first_run},
           {"boards", Json::array({{{"board", 2}, {"result", "success"}},
                                   {{"board", 3}, {"result", "failed"}, {"last_error", "E9 verify"}}})}});
  ASSERT_TRUE(completed.ok()) << completed.error();
  const std::string retry_run = (*completed)["run_id"];
  EXPECT_NE(retry_run, first_run);
  const std::vector<Json> found = station.run_records(retry_run);
  expect_boards(found, {{2, "finished", "success", "R-2"}, {3, "finished", "failed", "R-3"}});
  // Repeated here because a failed size check inside `expect_boards` does not stop this test, and
  // the lines below index the records.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0]["port"], "COM4");
  EXPECT_EQ(found[1]["port"], "COM5");
  EXPECT_EQ(found[1]["last_error"], "E9 verify");
  // The run itself was started without a context, so the link to the first run can only come from
  // the page's completion.
  for (const Json& record : found) EXPECT_EQ(record["retry_of"], first_run);
}

}  // namespace
}  // namespace quarn
