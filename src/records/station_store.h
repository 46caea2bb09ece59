#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"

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

// The station's own records (SQLite, WAL, every commit durable): its history and the
// queue for the central database. One connection, shared by the threads that use it.
class StationStore {
 public:
  // Opens the store at `file`, creating it and its folder when absent. A file that SQLite
  // finds damaged (the whole file is checked after a session that did not close it) is renamed aside (with its journal
  // files), what can still be read from it is carried into a new store, and `notice()` says so.
  static Result<std::unique_ptr<StationStore>> open(const std::filesystem::path& file);
  ~StationStore();

  // Empty, or the message about a store that was set aside when this one was opened.
  const std::string& notice() const { return notice_; }
  const std::filesystem::path& file() const { return file_; }

  // Adds one run and its records (JSON objects with the record columns) in one transaction.
  Status add_run(const Json& run, const std::vector<Json>& records);
  // The oldest unsent records, in the order they were added.
  Result<std::vector<QueuedRecord>> unsent(int limit);
  Status mark_sent(const std::vector<std::int64_t>& seqs);
  Result<std::int64_t> unsent_count();
  // The records of a UID, newest first.
  Result<std::vector<Json>> find_by_uid(const std::string& uid, int limit);
  // The newest successful record of a UID, if any.
  Result<std::optional<EarlierSuccess>> last_success(const std::string& uid);
  // The last runs, newest first.
  Result<Json> recent_runs(int limit);

 private:
  StationStore() = default;
  Status prepare_schema();

  std::filesystem::path file_;
  std::string notice_;
  sqlite3* db_ = nullptr;
  bool damage_seen_ = false;
  std::mutex mutex_;
};

// Beside the store while it is open: found at the next open, it means the last session
// ended without closing the store, and the whole file is checked.
inline constexpr const char* kOpenMarkerSuffix = ".open";

// The store's file in the user's data folder: <data>/<identifier>/station_records.sqlite.
Result<std::filesystem::path> station_store_path();

}  // namespace quarn::records
