/*
 * Checks the station's record store through its public calls: runs go in with add_run, wait in
 * unsent in the order they were added, and leave that queue through mark_sent or mark_rejected.
 * Each test opens a store in its own temporary folder, so the tests share no state. Several of
 * them close the store and open the same path again, because the promises under test are about
 * what survives on disk. The last two damage or delete the file in between and look at what the
 * new store queues.
 */
#include "records/station_store.h"

#include <gtest/gtest.h>

#include <fstream>

#include "records/record_columns.h"
#include "records/sample_record.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {

using testing::TempDir;

Json record(const std::string& id, const std::string& uid, const std::string& result,
            const std::string& station = "s1") {
  return sample_record(id, uid, result, station);
}

// The counts stay at one board and one success however many records go in with the run, so a test
// must not read them as totals of its records.
Json run(const std::string& id) {
  return Json{{"run_id", id}, {"retry_of", nullptr}, {"station", "s1"}, {"product", "K2"},
              {"boards", 1},  {"succeeded", 1},      {"failed", 0},     {"unfinished", 0}};
}

// Uses EXPECT because ASSERT can only return from a void function; a failed open gives null, so a
// caller must assert the pointer before it dereferences it.
std::unique_ptr<StationStore> open_store(const std::filesystem::path& file) {
  auto store = StationStore::open(file);
  EXPECT_TRUE(store.ok()) << (store ? "" : store.error());
  return store ? std::move(*store) : nullptr;
}

std::vector<std::string> ids(const std::vector<QueuedRecord>& queued) {
  std::vector<std::string> out;
  out.reserve(queued.size());
  for (const QueuedRecord& q : queued) out.push_back(q.record["record_id"].get<std::string>());
  return out;
}

TEST(StationStore, QueueKeepsOrderAndSurvivesReopening) {
  TempDir dir("store");
  const auto file = dir.path() / "nested" / "records.sqlite";
  {
    // The block ends the first store's life, so the second open reads the queue from disk.
    auto store = open_store(file);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->notice().empty());
    ASSERT_TRUE(store->add_run(run("r1"), {record("a", "u1", "success"), record("b", "u2", "failed")}).ok());
    ASSERT_TRUE(store->add_run(run("r2"), {record("c", "u1", "failed")}).ok());
    auto first = store->unsent(2);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(ids(*first), (std::vector<std::string>{"a", "b"}));
    // Marks only a, the front of the two, so b from the same run must still be queued next to c.
    ASSERT_TRUE(store->mark_sent({first->front().seq}).ok());
  }
  auto store = open_store(file);
  ASSERT_TRUE(store);
  EXPECT_EQ(ids(*store->unsent(10)), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(*store->unsent_count(), 2);
  // The whole record comes back as it went in.
  EXPECT_EQ(store->unsent(1)->front().record, record("b", "u2", "failed"));
}

TEST(StationStore, RunWithADuplicateRecordIsNotKeptInPart) {
  TempDir dir("store");
  auto store = open_store(dir.path() / "records.sqlite");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->add_run(run("r1"), {record("a", "u1", "success")}).ok());
  // The second record repeats an id: the whole run is refused, its first record too.
  Status refused = store->add_run(run("r2"), {record("b", "u1", "success"), record("a", "u1", "success")});
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(ids(*store->unsent(10)), (std::vector<std::string>{"a"}));
  EXPECT_EQ(store->recent_runs(10)->size(), 1u);
}

TEST(StationStore, LookupsByUidAndRecentRunsNewestFirst) {
  TempDir dir("store");
  auto store = open_store(dir.path() / "records.sqlite");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->add_run(run("r1"), {record("a", "u1", "success", "line-1")}).ok());
  ASSERT_TRUE(store->add_run(run("r2"), {record("b", "u1", "failed"), record("c", "u2", "success")}).ok());
  auto found = store->find_by_uid("u1", 10);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0]["record_id"], "b");
  EXPECT_EQ((*found)[1]["record_id"], "a");
  // The newest record of u1 is the failed b, so the lookup has to pass over it to the older
  // success a on line-1.
  auto earlier = store->last_success("u1");
  ASSERT_TRUE(earlier.ok() && earlier->has_value());
  EXPECT_EQ((*earlier)->station, "line-1");
  EXPECT_EQ((*earlier)->finished_at, "2026-12-17T10:32:05.120+08:00");
  // An unknown uid is a successful lookup with an empty optional, not an error.
  EXPECT_FALSE(store->last_success("nobody")->has_value());
  auto runs = store->recent_runs(1);
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ((*runs)[0]["run_id"], "r2");
}

TEST(StationStore, ARefusedRecordLeavesTheQueueWithTheServersText) {
  TempDir dir("store");
  auto store = open_store(dir.path() / "records.sqlite");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->add_run(run("r1"), {record("a", "u1", "success"), record("b", "u2", "success")}).ok());
  const auto queued = *store->unsent(10);
  ASSERT_TRUE(store->mark_rejected(queued[0].seq, "value too long for type character varying(64)").ok());
  EXPECT_EQ(ids(*store->unsent(10)), (std::vector<std::string>{"b"}));
  EXPECT_EQ(*store->unsent_count(), 1);
  // A refused record no longer counts as waiting, but it stays readable through rejected with its
  // reason added to the record.
  auto refused = store->rejected(10);
  ASSERT_TRUE(refused.ok());
  ASSERT_EQ(refused->size(), 1u);
  EXPECT_EQ((*refused)[0]["record_id"], "a");
  EXPECT_EQ((*refused)[0]["rejected_reason"], "value too long for type character varying(64)");
}

// The journal beside the store holds what is unsent and no more.
TEST(StationStore, JournalHoldsOnlyWhatIsUnsent) {
  TempDir dir("store");
  const auto file = dir.path() / "records.sqlite";
  const std::filesystem::path journal = file.string() + kJournalSuffix;
  StoreOptions small;
  small.journal_compact_bytes = 1;  // rewritten after every upload
  auto opened = StationStore::open(file, small);
  ASSERT_TRUE(opened.ok()) << opened.error();
  // Refers to the store owned by opened, so it must not be used after the reset below.
  auto& store = **opened;
  for (const char* id : {"a", "b", "c"})
    ASSERT_TRUE(store.add_run(run(std::string("run-") + id), {record(id, "u", "success")}).ok());
  // Taken with three records journaled; once two are sent the rewrite leaves only c, so the file
  // must shrink.
  const auto before = std::filesystem::file_size(journal);
  auto queued = *store.unsent(2);
  ASSERT_TRUE(store.mark_sent({queued[0].seq, queued[1].seq}).ok());
  EXPECT_LT(std::filesystem::file_size(journal), before);
  // Lost now: the one unsent record comes back, the sent ones are not queued again.
  opened->reset();
  // Only the database is deleted; the journal stays and is the one source the next open can
  // restore from.
  std::filesystem::remove(file);
  auto again = StationStore::open(file, small);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(ids(*(*again)->unsent(10)), (std::vector<std::string>{"c"}));
  EXPECT_EQ((*(*again)->recent_runs(10))[0]["product"], "K2");  // its run came with it
  // The seq is read from the new store, since numbers handed out by the lost one need not hold
  // here.
  auto last = *(*again)->unsent(10);
  ASSERT_TRUE((*again)->mark_sent({last[0].seq}).ok());
  EXPECT_EQ(std::filesystem::file_size(journal), 0u);  // nothing unsent: empty
}

// A damaged store is set aside and a new one started with what could still be read.
TEST(StationStore, DamagedFileIsSetAsideAndANewOneStarted) {
  struct Case {
    const char* name;
    bool with_records;  // records first, then the damage
    std::function<void(const std::filesystem::path&)> damage;
    // What the new store queues: nothing but the new record; everything (the journal of
    // unsent records, nothing readable in the file); or all but the sent three.
    enum { Nothing, All, AllButSent } queued;
  };
  const Case cases[] = {
      {"not a database at all", false,
       [](const std::filesystem::path& file) { testing::write_file(file, std::string(5000, 'x')); }, Case::Nothing},
      {"header overwritten", true,
       [](const std::filesystem::path& file) {
         // Opening for both in and out keeps the existing content, so only the first 32 bytes
         // change, which covers SQLite's 16-byte magic string.
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(0);
         f << "garbage garbage garbage garbage!";
       },
       Case::All},
      {"a page of the table overwritten", true,
       [](const std::filesystem::path& file) {
         // Page 2 onward holds the schema's tables; scribble over the tail of the file.
         const auto size = std::filesystem::file_size(file);
         // Writing 4096 bytes from size - 4096 keeps the file's length and leaves its beginning,
         // header included, readable.
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(size - 4096));
         f << std::string(4096, '\xA5');
       },
       Case::AllButSent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("store");
    const auto file = dir.path() / "records.sqlite";
    if (c.with_records) {
      auto store = open_store(file);
      ASSERT_TRUE(store);
      std::vector<Json> many;
      many.reserve(200);
      for (int i = 0; i < 200; ++i) many.push_back(record("id" + std::to_string(i), "u", "success"));
      ASSERT_TRUE(store->add_run(run("r1"), many).ok());
      // Relies on a fresh store numbering its records from 1 in the order added, so these are id0,
      // id1 and id2.
      ASSERT_TRUE(store->mark_sent({1, 2, 3}).ok());
    }
    // Fold the journal into the file so the damage hits what a reader sees.
    if (c.with_records) {
      auto store = open_store(file);
      store.reset();
    }
    // SQLite would read intact pages from a leftover -wal in place of the damaged ones.
    std::error_code ignored;
    std::filesystem::remove(file.string() + "-wal", ignored);
    std::filesystem::remove(file.string() + "-shm", ignored);
    c.damage(file);

    auto store = StationStore::open(file);
    ASSERT_TRUE(store.ok()) << store.error();
    EXPECT_NE((*store)->notice().find("was damaged"), std::string::npos) << (*store)->notice();
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      // The damaged file's side files may be moved along with it; they are left out so that one
      // damaged store counts as one.
      const bool journal = name.ends_with("-wal") || name.ends_with("-shm");
      if (name.find("records.sqlite.damaged-") == 0 && !journal) ++aside;
    }
    EXPECT_EQ(aside, 1);
    // The new store works.
    ASSERT_TRUE((*store)->add_run(run("after"), {record("new", "u9", "success")}).ok());
    auto unsent = (*store)->unsent(1000);
    ASSERT_TRUE(unsent.ok());
    // 200 stored, less 3 sent, plus the new one gives 198.
    if (c.queued == Case::AllButSent) {
      // What was read back keeps its sent mark: the three sent records are not queued again.
      EXPECT_EQ(unsent->size(), 198u);
      for (const QueuedRecord& q : *unsent) {
        EXPECT_NE(q.record["record_id"], "id0");
        EXPECT_NE(q.record["record_id"], "id2");
      }
    } else if (c.queued == Case::All) {
      // 200 old records plus the new one: the sent marks were in the unreadable file, so id0 to
      // id2 are queued again.
      EXPECT_EQ(unsent->size(), 201u);
    } else {
      EXPECT_EQ(ids(*unsent), (std::vector<std::string>{"new"}));
    }
  }
}

}  // namespace
}  // namespace quarn::records
