#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn::records {

// The runs whose records were found `interrupted` (the station stopped while they ran),
// kept in a file beside the station store until the operator acknowledges them, so the
// notice outlives another restart. Each run: {run_id, started_at, seen_at, boards: [row,
// ...]} with `seen_at` the last time the station wrote one of its records.
class InterruptedRuns {
 public:
  explicit InterruptedRuns(std::filesystem::path file) : file_(std::move(file)) {}

  // Adds the runs of `records` (interrupted records, as the store answers them).
  Status add(const std::vector<Json>& records);
  // The runs not acknowledged yet, oldest first.
  Result<Json> list() const;
  // Takes the runs `run_ids` (all when empty) out of the list.
  Status acknowledge(const std::vector<std::string>& run_ids);

 private:
  Result<Json> load() const;
  Status save(const Json& runs) const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
};

// The list's file beside the store's.
std::filesystem::path interrupted_runs_path(const std::filesystem::path& store);

}  // namespace quarn::records
