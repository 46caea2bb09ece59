#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"
#include "records/store_journal.h"

struct sqlite3;

namespace quarn::records {

// A record waiting for the central database, with its place in the queue.
struct QueuedRecord {
  std::int64_t seq;
  Json record;
};

// An earlier successful record of a UID.
struct EarlierSuccess {
  std::string station;
  std::string finished_at;
};

// Something the operator must be told about the store, kept (in the store) until acknowledged.
struct StoreNotice {
  std::int64_t id;
  std::string at;  // ISO 8601, local
  std::string message;
};

// What the window shows about the store. state: "ok"; "locked" (another program holds the
// store: writes wait and retry, and what they hold is safe in the journal meanwhile); or
// "replaced" (a notice not yet acknowledged says the store was lost or damaged and a new
// one started). `locked` wins over "replaced" while it lasts; the notices stay either way.
struct StoreHealth {
  std::string state = "ok";
  std::optional<std::string> locked_since;  // ISO 8601, while locked
  std::string lock_error;                   // SQLite's text, while locked
  std::int64_t pending = 0;                 // writes only in the journal, waiting for the lock
  std::vector<StoreNotice> notices;
};
// {"state", "locked_since", "lock_error", "pending", "notices": [{"id", "at", "message"}]}.
Json to_json(const StoreHealth& health);

struct StoreOptions {
  // How long one write waits for another program's lock before it leaves its records in the
  // journal (to be written at the next write or start) and answers success.
  std::chrono::milliseconds lock_wait{60000};
  // One try's wait inside SQLite; `health()` says "locked" after the first one.
  std::chrono::milliseconds lock_try{250};
  // The journal is rewritten with only what is unsent once it is larger than this.
  std::uintmax_t journal_compact_bytes = 4u << 20;
};

// The station's own records (SQLite, WAL, every commit durable): its history and the
// queue for the central database. One connection, shared by the threads that use it.
//
// Never lost quietly: before each write the file is checked (the same file, not shorter,
// still this store's header) and every write is first appended to a journal beside it
// (`<file>.journal`). A file found deleted, emptied, replaced or damaged, at start
// (`PRAGMA quick_check`) or by a write (SQLITE_CORRUPT, SQLITE_NOTADB, SQLITE_IOERR), is
// set aside as `<file>.damaged-<ms>`; a new store takes what the old one still holds and
// the journal's writes, the write goes on in it, and a notice stays in `health()` until
// `acknowledge`d.
class StationStore {
 public:
  static Result<std::unique_ptr<StationStore>> open(const std::filesystem::path& file, StoreOptions options = {});
  ~StationStore();

  // Empty, or the message about a store that was replaced when this one was opened.
  const std::string& notice() const { return notice_; }
  const std::filesystem::path& file() const { return file_; }

  StoreHealth health() const;
  // Takes the notices up to `id` (all when absent) out of `health()`.
  Status acknowledge(std::optional<std::int64_t> id = std::nullopt);
  // Called (from the writing thread, the store's lock held: do not call the store's writes
  // from it, `health()` is fine) when `health()` changes.
  void on_health_change(std::function<void(const StoreHealth&)> listener);

  // Adds one run and its records (JSON objects with the record columns) in one transaction.
  Status add_run(const Json& run, const std::vector<Json>& records);
  // The oldest unsent records (not running, not refused), in the order they were added.
  Result<std::vector<QueuedRecord>> unsent(int limit);
  Status mark_sent(const std::vector<std::int64_t>& seqs);
  Result<std::int64_t> unsent_count();
  // A record the central database refuses for good: out of the queue, with the server's text.
  Status mark_rejected(std::int64_t seq, const std::string& reason);
  // The refused records, newest first, each with `rejected_reason`.
  Result<std::vector<Json>> rejected(int limit);
  // The records of a UID, or of a board serial, newest first.
  Result<std::vector<Json>> find_by_uid(const std::string& uid, int limit);
  // The newest successful record of a UID, if any.
  Result<std::optional<EarlierSuccess>> last_success(const std::string& uid);
  // The last runs, newest first.
  Result<Json> recent_runs(int limit);
  // Runs `query` on the store's connection under its lock, for the read-only queries kept
  // in other files (the station's yield, the serial checks). Never a write.
  Status read(const std::function<Status(sqlite3*)>& query);

  // The run journal: a run's records exist from its start, so a station that dies mid-run
  // leaves them `interrupted` instead of nothing.
  //
  // Adds the run and one record per board, each `running` and owned by this process, in
  // one transaction; the records are not uploaded until closed.
  Status open_run(const Json& run, const std::vector<Json>& records);
  // Closes board `board` of a run: `fields` (record columns: result, uid, storage,
  // finished_at, last_error, ...) are written and the state becomes `fields["state"]` or
  // `finished`. Fails when that board has no running record.
  Status close_board(const std::string& run_id, std::int64_t board, const Json& fields);
  // Closes several boards of a run in one transaction, as close_board does each: the
  // result lines of one relayed read cost one commit. Boards without a running record
  // are left out.
  Status close_boards(const std::string& run_id, const std::vector<std::pair<std::int64_t, Json>>& boards);
  // Writes `fields` (record columns except the ids and the state) into the records of
  // boards of a run, whatever their state: what only the page knew of a journaled run.
  Status complete_boards(const std::string& run_id, const std::vector<std::pair<std::int64_t, Json>>& boards);
  // Keeps a run's records out of `unsent` until `until` (this process only): the page's
  // completion of a journaled run reaches the central database with the records.
  void hold_run(const std::string& run_id, std::chrono::steady_clock::time_point until);
  void release_run(const std::string& run_id);
  // The records of a run, by board.
  Result<std::vector<Json>> run_records(const std::string& run_id);
  // Closes the run: boards still running become `unfinished` (result `unfinished`), each
  // record takes `exit_code` and `finished_at` from `fields` where it has none, and the
  // run's counts are taken from its records.
  Status close_run(const std::string& run_id, const Json& fields);
  // Every record still `running` whose process is gone becomes `interrupted` (result
  // `interrupted`, finished at the time its process last wrote it) and joins the queue.
  // Answers those records. `alive` decides for a process id; the default asks the system.
  Result<std::vector<Json>> interrupt_orphans(std::function<bool(std::int64_t)> alive = nullptr);

 private:
  StationStore() = default;
  struct Identity;

  Status prepare_schema();
  // Checks the file before a write; replaces the store when it is lost.
  void check_file();
  void remember_file();
  // Sets the file aside, starts a new store with what `db_` (if any) still reads and the
  // journal's entries (except the last `skip_last`), and adds a notice.
  Status replace_store(const std::string& reason, int skip_last = 0);
  // Runs `body` in BEGIN IMMEDIATE ... COMMIT with the journal entry appended first (when
  // not null), waiting for a lock and replacing a store that turns out damaged.
  // `wait`: retry a locked store until `lock_wait` (else one try).
  Status write(std::unique_lock<std::mutex>& lock, const char* what, const Json* entry,
               const std::function<Status()>& body, bool wait = true);
  // Writes what waited for a lock into the store, if it is free now.
  void flush_pending();
  Status replay(const std::vector<Json>& entries);
  Status apply(const Json& entry, bool replaying);
  void compact_journal();
  // The store's unsent records (with their runs) as journal entries.
  std::vector<Json> unsent_as_journal();
  void set_locked(const std::string& error);
  void set_unlocked();
  void add_notice(const std::string& message);
  void load_notices();
  void tell();

  std::filesystem::path file_;
  StoreOptions options_;
  std::unique_ptr<StoreJournal> journal_;
  std::string notice_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<Identity> identity_;
  std::atomic<std::int64_t> pending_ = 0;
  std::mutex write_mutex_;    // one write at a time, held while it waits for a lock
  mutable std::mutex mutex_;  // the connection and the journal, held by each try

  std::mutex held_mutex_;
  std::map<std::string, std::chrono::steady_clock::time_point> held_;  // run id: until

  mutable std::mutex health_mutex_;
  StoreHealth health_;
  std::function<void(const StoreHealth&)> listener_;
};

// The journal beside the store.
inline constexpr const char* kJournalSuffix = ".journal";

// The store's file in the user's data folder: <data>/<identifier>/station_records.sqlite.
Result<std::filesystem::path> station_store_path();

}  // namespace quarn::records
