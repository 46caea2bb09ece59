// The store's writes behind the runner's journal: the result lines of one read close
// their boards in one write, the page completes closed records, and a run's records wait
// for their page (in this process) before they are uploaded.
#include <gtest/gtest.h>

#include "records/sample_record.h"
#include "records/station_store.h"
#include "records/unsent_ids.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {

using Clock = std::chrono::steady_clock;
using testing::TempDir;

std::vector<Json> three_boards(const std::string& run_id) {
  std::vector<Json> records;
  for (int board = 1; board <= 3; ++board) {
    Json record = sample_record(run_id + "-" + std::to_string(board), "", "", "s1");
    record["run_id"] = run_id;
    record["board"] = board;
    record["finished_at"] = nullptr;
    records.push_back(std::move(record));
  }
  return records;
}

TEST(JournalBatches, BoardsCloseTogetherThePageCompletesAndTheUploadWaitsForIt) {
  TempDir dir("journal-batches");
  auto opened = StationStore::open(dir.path() / "records.sqlite");
  ASSERT_TRUE(opened.ok()) << opened.error();
  StationStore& store = **opened;
  ASSERT_TRUE(store.open_run(Json{{"run_id", "r1"}, {"station", "s1"}, {"boards", 3}}, three_boards("r1")).ok());

  // One read held the results of boards 1 and 3, and a line for a board the run lacks.
  ASSERT_TRUE(store
                  .close_boards("r1", {{1, Json{{"result", "success"}, {"uid", "U1"}}},
                                       {3, Json{{"result", "failed"}, {"uid", "U3"}}},
                                       {9, Json{{"result", "success"}}}})
                  .ok());
  // A second result line of a closed board changes nothing.
  ASSERT_TRUE(store.close_boards("r1", {{1, Json{{"result", "failed"}}}}).ok());
  ASSERT_TRUE(store.close_run("r1", Json{{"exit_code", 1}, {"finished_at", "2026-12-17T10:33:00.000+08:00"}}).ok());
  // What only the page knew, written into records that are closed already.
  ASSERT_TRUE(store.complete_boards("r1", {{3, Json{{"last_error", "E17"}, {"state", "running"}}}}).ok());

  auto records = store.run_records("r1");
  ASSERT_TRUE(records.ok()) << records.error();
  ASSERT_EQ(records->size(), 3u);
  const std::vector<std::vector<std::string>> expected = {
      {"finished", "success", "U1", ""}, {"unfinished", "unfinished", "", ""}, {"finished", "failed", "U3", "E17"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("board " + std::to_string(i + 1));
    const Json& r = (*records)[i];
    EXPECT_EQ((std::vector<std::string>{r["state"], r["result"], r["uid"], r["last_error"]}), expected[i]);
  }
  const Json runs = *store.recent_runs(1);
  EXPECT_EQ(runs[0]["succeeded"], 1);
  EXPECT_EQ(runs[0]["failed"], 1);
  EXPECT_EQ(runs[0]["unfinished"], 1);

  // Held for its page: not uploaded yet, but counted as waiting.
  store.hold_run("r1", Clock::now() + std::chrono::hours(1));
  EXPECT_TRUE(unsent_ids(store).empty());
  EXPECT_EQ(store.unsent_count().value(), 3);
  store.release_run("r1");
  EXPECT_EQ(unsent_ids(store), (std::vector<std::string>{"r1-1", "r1-2", "r1-3"}));
  // A wait that is over holds nothing back.
  store.hold_run("r1", Clock::now() - std::chrono::seconds(1));
  EXPECT_EQ(unsent_ids(store).size(), 3u);
}

TEST(JournalBatches, TheBatchesAreReplayedFromTheJournalIntoANewStore) {
  TempDir dir("journal-batches");
  const auto file = dir.path() / "records.sqlite";
  {
    auto opened = StationStore::open(file);
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_TRUE((*opened)->open_run(Json{{"run_id", "r2"}, {"station", "s1"}, {"boards", 3}}, three_boards("r2")).ok());
    ASSERT_TRUE((*opened)->close_boards("r2", {{2, Json{{"result", "success"}, {"uid", "U2"}}}}).ok());
    ASSERT_TRUE((*opened)->complete_boards("r2", {{2, Json{{"last_error", "none"}}}}).ok());
  }
  // The store is lost; its journal holds every write since the queue was last empty.
  std::filesystem::remove(file);
  auto reopened = StationStore::open(file);
  ASSERT_TRUE(reopened.ok()) << reopened.error();
  auto records = (*reopened)->run_records("r2");
  ASSERT_TRUE(records.ok()) << records.error();
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[1]["uid"], "U2");
  EXPECT_EQ((*records)[1]["state"], "finished");
  EXPECT_EQ((*records)[1]["last_error"], "none");
}

}  // namespace
}  // namespace quarn::records
