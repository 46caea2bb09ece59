#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn::records {

// An append-only copy of the station store's writes, beside it: one JSON line per write,
// on disk (fsync) before the store's own transaction. A store found deleted, emptied,
// replaced or damaged is rebuilt from what could be read of it plus this file, so what was
// recorded since the last good state is never lost with it. It is emptied once the store
// holds nothing unsent, so it stays as small as the upload queue.
class StoreJournal {
 public:
  explicit StoreJournal(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& file() const { return file_; }
  bool exists() const;
  // Creates the file empty when absent (its presence marks that a store was made here).
  Status create();
  // The file's size before the append, to take the append back with `truncate`.
  Result<std::uintmax_t> append(const Json& entry);
  Status truncate(std::uintmax_t size);
  // The entries in order; a torn last line (a crash inside an append) is left out.
  std::vector<Json> read() const;
  // Replaces the whole content (a new file, synced, renamed over the old one).
  Status rewrite(const std::vector<Json>& entries);
  std::uintmax_t size() const;

 private:
  std::filesystem::path file_;
};

}  // namespace quarn::records
