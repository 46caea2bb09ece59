// The station store under real damage: the file deleted, emptied, cut, overwritten or
// replaced while a station runs (in a child process, killed with SIGKILL afterwards) or
// while none does, and locked by another process. Nothing recorded may be lost and the
// loss of the file must show in `health()`.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "records/child_process_posix.h"
#include "records/sample_record.h"
#include "records/station_store.h"
#include "records/unsent_ids.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {
namespace station_store_faults {  // named too: the sanitizer builds compile the suites as one unit

namespace fs = std::filesystem;
using testing::Child;
using testing::TempDir;

Json record(const std::string& id) { return sample_record(id, "uid-" + id, "success", "s1"); }

Status add(StationStore& store, const std::string& id) {
  return store.add_run(Json{{"run_id", "run-" + id}, {"station", "s1"}, {"boards", 1}}, {record(id)});
}

bool has_uid(StationStore& store, const std::string& id) {
  auto found = store.find_by_uid("uid-" + id, 1);
  return found && !found->empty();
}

void overwrite(const fs::path& file, std::uintmax_t offset, const std::string& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string random_bytes(std::size_t count) {
  std::mt19937 random(7);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The history every case starts from: `sent` records uploaded, then an outage with three
// records recorded that the server has not seen.
void fill(StationStore& store, int sent) {
  for (int i = 0; i < sent; ++i) (void)add(store, "sent" + std::to_string(i));
  auto queued = store.unsent(sent);
  std::vector<std::int64_t> seqs;
  for (const QueuedRecord& q : *queued) seqs.push_back(q.seq);
  (void)store.mark_sent(seqs);
  for (int i = 0; i < 3; ++i) (void)add(store, "outage" + std::to_string(i));
}

const std::vector<std::string> kOutage = {"outage0", "outage1", "outage2"};

void expect_contains(const std::vector<std::string>& all, const std::vector<std::string>& wanted) {
  for (const std::string& id : wanted) {
    EXPECT_NE(std::find(all.begin(), all.end(), id), all.end()) << id << " is lost";
  }
}

struct Fault {
  const char* name;
  std::function<void(const fs::path&)> damage;
  bool history_kept;  // the old file can still be read whole (through the open connection)
};

TEST(StationStoreFaults, LostWhileRunningKeepsEveryRecordAndSaysSo) {
  const Fault faults[] = {
      {"deleted", [](const fs::path& file) { fs::remove(file); }, true},
      {"replaced by another file",
       [](const fs::path& file) {
         const fs::path other = file.string() + ".other";
         testing::write_file(other, random_bytes(64 * 1024));
         fs::rename(other, file);
       },
       true},
      {"emptied", [](const fs::path& file) { fs::resize_file(file, 0); }, false},
      {"cut to half", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }, false},
      {"overwritten in place", [](const fs::path& file) { overwrite(file, 0, random_bytes(fs::file_size(file))); },
       false},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    TempDir dir("store-faults");
    const fs::path file = dir.path() / "records.sqlite";
    Child station([&](Child& self) {
      auto store = StationStore::open(file);
      if (!store) return self.say("open failed: " + store.error());
      fill(**store, 40);
      (void)(*store)->unsent_count();  // the checkpointed file is what gets damaged
      self.say("ready");
      self.hear();  // the damage is done
      Status after = add(**store, "after0");
      const StoreHealth health = (*store)->health();
      self.say(after ? health.state : "refused: " + after.error());
      self.say(health.notices.empty() ? "" : health.notices.back().message);
    });
    ASSERT_TRUE(station.started());
    ASSERT_EQ(station.hear(), "ready");
    fault.damage(file);
    station.say("go");
    // The run after the damage is taken, and the window is told.
    EXPECT_EQ(station.hear(), "replaced");
    EXPECT_NE(station.hear().find("while the application ran"), std::string::npos);
    station.kill_now();

    auto store = StationStore::open(file);
    ASSERT_TRUE(store.ok()) << store.error();
    std::vector<std::string> wanted = kOutage;
    wanted.push_back("after0");
    expect_contains(unsent_ids(**store), wanted);
    EXPECT_EQ((*store)->health().state, "replaced");  // until acknowledged, also after a restart
    if (fault.history_kept) {
      EXPECT_TRUE(has_uid(**store, "sent0"));
      EXPECT_TRUE(has_uid(**store, "sent39"));
      for (const std::string& id : unsent_ids(**store)) EXPECT_EQ(id.rfind("sent", 0), std::string::npos) << id;
    }
  }
}

TEST(StationStoreFaults, LostBeforeStartIsFoundAtOpenAndKeepsWhatWasUnsent) {
  const Fault faults[] = {
      {"8 KiB of random bytes at offset 8192", [](const fs::path& file) { overwrite(file, 8192, random_bytes(8192)); },
       false},
      {"deleted",
       [](const fs::path& file) {
         for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
       },
       false},
      {"emptied", [](const fs::path& file) { fs::resize_file(file, 0); }, false},
      {"replaced by garbage", [](const fs::path& file) { testing::write_file(file, random_bytes(20000)); }, false},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    TempDir dir("store-faults");
    const fs::path file = dir.path() / "records.sqlite";
    {
      // A station that records through an outage, closes its store cleanly and stops.
      auto store = StationStore::open(file);
      ASSERT_TRUE(store.ok()) << store.error();
      fill(**store, 400);
    }
    ASSERT_GT(fs::file_size(file), 16384u);
    fault.damage(file);

    auto store = StationStore::open(file);
    ASSERT_TRUE(store.ok()) << store.error();
    // Found by the open, before any write.
    const StoreHealth health = (*store)->health();
    EXPECT_EQ(health.state, "replaced");
    EXPECT_EQ(health.notices.size(), 1u);
    if (!health.notices.empty()) {
      EXPECT_EQ(health.notices[0].message, (*store)->notice());
      EXPECT_NE(health.notices[0].message.find("a new one was started"), std::string::npos);
    }
    expect_contains(unsent_ids(**store), kOutage);
    ASSERT_TRUE(add(**store, "new0").ok());

    // Acknowledged: gone from the health, also after the next start.
    ASSERT_TRUE((*store)->acknowledge().ok());
    EXPECT_EQ((*store)->health().state, "ok");
    store->reset();
    auto again = StationStore::open(file);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ((*again)->health().state, "ok");
    expect_contains(unsent_ids(**again), {"outage0", "outage1", "outage2", "new0"});
  }
}

// A station killed with SIGKILL right after recording, its store then damaged: the runs it
// recorded are in the journal beside the store.
TEST(StationStoreFaults, RunsOfAKilledStationSurviveTheDamageOfItsStore) {
  TempDir dir("store-faults");
  const fs::path file = dir.path() / "records.sqlite";
  {
    Child station([&](Child& self) {
      auto store = StationStore::open(file);
      if (!store) return self.say("open failed");
      fill(**store, 400);
      self.say("recorded");
    });
    ASSERT_EQ(station.hear(), "recorded");
  }
  // Without a checkpoint the outage's records are in the WAL: damage it and the file.
  overwrite(file, 0, random_bytes(4096));
  if (fs::exists(file.string() + "-wal")) fs::remove(file.string() + "-wal");
  auto store = StationStore::open(file);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ((*store)->health().state, "replaced");
  expect_contains(unsent_ids(**store), kOutage);
}

// Another program holds the store's write lock (as `sqlite3` with BEGIN EXCLUSIVE would).
class Locker {
 public:
  explicit Locker(const fs::path& file)
      : child_([file](Child& self) {
          sqlite3* db = nullptr;
          sqlite3_open(file.c_str(), &db);
          const bool locked = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) == SQLITE_OK;
          self.say(locked ? "locked" : std::string("lock failed: ") + sqlite3_errmsg(db));
          self.hear();
          sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
          self.say("released");
        }) {}
  std::string locked() { return child_.hear(); }
  std::string release() {
    child_.say("release");
    return child_.hear();
  }

 private:
  Child child_;
};

TEST(StationStoreFaults, ALockedStoreWaitsVisiblyAndLosesNoRun) {
  TempDir dir("store-lock");
  const fs::path file = dir.path() / "records.sqlite";
  auto store = StationStore::open(file);
  ASSERT_TRUE(store.ok()) << store.error();
  std::atomic<int> locked_seen{0};
  (*store)->on_health_change([&](const StoreHealth& health) {
    if (health.state == "locked") ++locked_seen;
  });
  Locker locker(file);
  ASSERT_EQ(locker.locked(), "locked");

  // Longer than SQLite's own wait: the write waits with a visible state, then goes in.
  std::atomic<bool> done{false};
  Status added;
  std::thread run([&] {
    added = add(**store, "waited");
    done = true;
  });
  for (int i = 0; i < 600 && (*store)->health().state != "locked"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ((*store)->health().state, "locked");
  EXPECT_TRUE((*store)->health().locked_since.has_value());
  EXPECT_FALSE(done.load());
  EXPECT_EQ(locker.release(), "released");
  run.join();
  EXPECT_TRUE(added.ok()) << added.error();
  EXPECT_GT(locked_seen.load(), 0);
  EXPECT_EQ((*store)->health().state, "ok");
  EXPECT_EQ(unsent_ids(**store), (std::vector<std::string>{"waited"}));
}

TEST(StationStoreFaults, ARunThatOutwaitsTheLockIsKeptInTheJournal) {
  TempDir dir("store-lock");
  const fs::path file = dir.path() / "records.sqlite";
  StoreOptions quick;
  quick.lock_wait = std::chrono::milliseconds(300);
  quick.lock_try = std::chrono::milliseconds(50);
  {
    auto store = StationStore::open(file, quick);
    ASSERT_TRUE(store.ok()) << store.error();
    ASSERT_TRUE(add(**store, "before").ok());
    Locker locker(file);
    ASSERT_EQ(locker.locked(), "locked");
    Status added = add(**store, "during");
    EXPECT_TRUE(added.ok()) << added.error();
    const StoreHealth health = (*store)->health();
    EXPECT_EQ(health.state, "locked");
    EXPECT_EQ(health.pending, 1);
    EXPECT_EQ(*(*store)->unsent_count(), 2);  // the queue counts it
    EXPECT_EQ(locker.release(), "released");
    // The next write takes what waited, in order.
    ASSERT_TRUE(add(**store, "after").ok());
    EXPECT_EQ(unsent_ids(**store), (std::vector<std::string>{"before", "during", "after"}));
    EXPECT_EQ((*store)->health().state, "ok");
  }
  // Still locked when the station stops: the next start takes it from the journal.
  {
    auto store = StationStore::open(file, quick);
    ASSERT_TRUE(store.ok());
    Locker locker(file);
    ASSERT_EQ(locker.locked(), "locked");
    EXPECT_TRUE(add(**store, "stopped").ok());
    store->reset();
    EXPECT_EQ(locker.release(), "released");
  }
  auto store = StationStore::open(file, quick);
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(unsent_ids(**store), (std::vector<std::string>{"before", "during", "after", "stopped"}));
}

}  // namespace station_store_faults
}  // namespace
}  // namespace quarn::records
