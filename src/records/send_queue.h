#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/result.h"
#include "records/station_store.h"

namespace quarn::records {

// The records the server refused: how many, and its text for the latest.
struct Rejections {
  std::int64_t count = 0;
  std::optional<std::string> latest;
};

// The station store as the sender sees it: the queue of unsent records, and the records the
// server refused, set aside with the server's text so that they hold back nothing behind them.
// The refusals are kept for this session only: a refused record is offered once more after
// a restart and set aside again.
class SendQueue {
 public:
  explicit SendQueue(StationStore& store) : store_(store) {}

  // The oldest records neither sent nor refused, in order.
  Result<std::vector<QueuedRecord>> unsent(int limit);
  Result<std::int64_t> unsent_count();
  Status mark_sent(const std::vector<std::int64_t>& seqs);
  Status mark_rejected(std::int64_t seq, const std::string& server_text);
  Rejections rejections();

 private:
  StationStore& store_;
  std::mutex mutex_;
  std::map<std::int64_t, std::string> rejected_;  // by queue place
  std::optional<std::string> latest_;
};

}  // namespace quarn::records
