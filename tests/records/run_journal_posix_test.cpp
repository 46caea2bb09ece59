// The store's run journal: a run's records exist from its start, are closed board by
// board, and a station killed mid-run (a child process, SIGKILL) leaves them interrupted.
#include <gtest/gtest.h>

#include "records/child_process_posix.h"
#include "records/sample_record.h"
#include "records/station_store.h"
#include "records/unsent_ids.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {
namespace run_journal {  // named too: the sanitizer builds compile the suites as one unit

namespace fs = std::filesystem;
using testing::Child;
using testing::TempDir;

Json run(const std::string& id) { return Json{{"run_id", id}, {"station", "s1"}, {"boards", 3}}; }

std::vector<Json> boards(const std::string& run_id) {
  std::vector<Json> records;
  for (int board = 1; board <= 3; ++board) {
    Json record = sample_record(run_id + "-" + std::to_string(board), "", "", "s1");
    record["run_id"] = run_id;
    record["board"] = board;
    record["finished_at"] = nullptr;
    record["started_by"] = "operator";
    records.push_back(std::move(record));
  }
  return records;
}

// The record of a board (the UIDs the cases use: none yet, or UID-A).
Json board_of(StationStore& store, const std::string& run_id, int board) {
  for (const char* uid : {"", "UID-A"}) {
    auto found = store.find_by_uid(uid, 100);
    for (const Json& record : *found) {
      if (record["run_id"] == run_id && record["board"] == board) return record;
    }
  }
  return nullptr;
}

TEST(RunJournal, ARunIsOpenedClosedBoardByBoardAndThenQueued) {
  TempDir dir("journal");
  auto store = StationStore::open(dir.path() / "records.sqlite");
  ASSERT_TRUE(store.ok()) << store.error();
  ASSERT_TRUE((*store)->open_run(run("r1"), boards("r1")).ok());
  EXPECT_TRUE(unsent_ids(**store).empty());  // running records are not uploaded
  EXPECT_EQ(board_of(**store, "r1", 2)["state"], "running");
  EXPECT_FALSE((*store)->open_run(run("r1"), boards("r1")).ok());  // one record per board per run

  Json passed{{"result", "success"}, {"uid", "UID-A"}, {"storage", "8 GB"}, {"finished_at", "2026-12-17T10:32:05.120+08:00"}};
  ASSERT_TRUE((*store)->close_board("r1", 1, passed).ok());
  ASSERT_TRUE((*store)->close_board("r1", 2, Json{{"result", "failed"}, {"last_error", "E17"}}).ok());
  EXPECT_FALSE((*store)->close_board("r1", 1, passed).ok());  // closed already
  EXPECT_FALSE((*store)->close_board("r1", 9, passed).ok());  // no such board
  ASSERT_TRUE((*store)->close_run("r1", Json{{"exit_code", 1}, {"finished_at", "2026-12-17T10:33:00.000+08:00"}}).ok());

  const Json first = board_of(**store, "r1", 1);
  EXPECT_EQ(first["state"], "finished");
  EXPECT_EQ(first["uid"], "UID-A");
  EXPECT_EQ(first["storage"], "8 GB");
  EXPECT_EQ(first["finished_at"], "2026-12-17T10:32:05.120+08:00");  // its own time is kept
  EXPECT_EQ(first["exit_code"], 1);
  EXPECT_EQ(board_of(**store, "r1", 2)["last_error"], "E17");
  const Json third = board_of(**store, "r1", 3);
  EXPECT_EQ(third["state"], "unfinished");
  EXPECT_EQ(third["result"], "unfinished");
  EXPECT_EQ(third["finished_at"], "2026-12-17T10:33:00.000+08:00");
  EXPECT_EQ(unsent_ids(**store), (std::vector<std::string>{"r1-1", "r1-2", "r1-3"}));
  const Json runs = *(*store)->recent_runs(1);
  EXPECT_EQ(runs[0]["succeeded"], 1);
  EXPECT_EQ(runs[0]["failed"], 1);
  EXPECT_EQ(runs[0]["unfinished"], 1);
  EXPECT_EQ(runs[0]["finished_at"], "2026-12-17T10:33:00.000+08:00");
}

TEST(RunJournal, AStationKilledMidRunLeavesItsBoardsInterrupted) {
  TempDir dir("journal");
  const fs::path file = dir.path() / "records.sqlite";
  {
    Child station([&](Child& self) {
      auto store = StationStore::open(file);
      if (!store) return self.say("open failed");
      Status opened = (*store)->open_run(run("r1"), boards("r1"));
      Status closed = (*store)->close_board("r1", 1, Json{{"result", "success"}, {"uid", "UID-A"}});
      self.say(opened && closed ? "mid-run" : "failed");
    });
    ASSERT_EQ(station.hear(), "mid-run");
  }  // SIGKILL
  auto store = StationStore::open(file);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(unsent_ids(**store), (std::vector<std::string>{"r1-1"}));  // a closed board is queued at once
  // A process that still runs keeps its records running.
  auto none = (*store)->interrupt_orphans([](std::int64_t) { return true; });
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  auto interrupted = (*store)->interrupt_orphans();
  ASSERT_TRUE(interrupted.ok()) << interrupted.error();
  ASSERT_EQ(interrupted->size(), 2u);
  EXPECT_EQ((*interrupted)[0]["board"], 2);
  EXPECT_EQ((*interrupted)[1]["board"], 3);
  for (const Json& record : *interrupted) {
    EXPECT_EQ(record["state"], "interrupted");
    EXPECT_TRUE(record["finished_at"].is_string());  // when the station last wrote it
  }
  EXPECT_EQ(board_of(**store, "r1", 1)["state"], "finished");
  EXPECT_EQ(unsent_ids(**store), (std::vector<std::string>{"r1-1", "r1-2", "r1-3"}));
  EXPECT_TRUE((*store)->interrupt_orphans()->empty());  // once
  EXPECT_EQ((*(*store)->recent_runs(1))[0]["unfinished"], 2);
}

// The journal beside the store holds the run's writes: a store lost mid-run keeps them.
TEST(RunJournal, ARunSurvivesTheLossOfItsStore) {
  TempDir dir("journal");
  const fs::path file = dir.path() / "records.sqlite";
  auto store = StationStore::open(file);
  ASSERT_TRUE(store.ok()) << store.error();
  ASSERT_TRUE((*store)->open_run(run("r1"), boards("r1")).ok());
  ASSERT_TRUE((*store)->close_board("r1", 1, Json{{"result", "success"}, {"uid", "UID-A"}}).ok());
  fs::remove(file);
  ASSERT_TRUE((*store)->close_board("r1", 2, Json{{"result", "failed"}}).ok());
  ASSERT_TRUE((*store)->close_run("r1", Json{{"exit_code", 1}}).ok());
  EXPECT_EQ((*store)->health().state, "replaced");
  EXPECT_EQ(board_of(**store, "r1", 1)["uid"], "UID-A");
  EXPECT_EQ(board_of(**store, "r1", 2)["result"], "failed");
  EXPECT_EQ(board_of(**store, "r1", 3)["state"], "unfinished");
}

}  // namespace run_journal
}  // namespace
}  // namespace quarn::records
