#pragma once

#include <cstdint>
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
// server refused, set aside in the store with the server's text so that they hold back
// nothing behind them; their count is kept here, read once from the store.
class SendQueue {
 public:
  explicit SendQueue(StationStore& store);

  // The oldest records neither sent nor refused, in order.
  Result<std::vector<QueuedRecord>> unsent(int limit) { return store_.unsent(limit); }
  Result<std::int64_t> unsent_count() { return store_.unsent_count(); }
  Status mark_sent(const std::vector<std::int64_t>& seqs) { return store_.mark_sent(seqs); }
  Status mark_rejected(std::int64_t seq, const std::string& server_text);
  Rejections rejections();

 private:
  StationStore& store_;
  std::mutex mutex_;
  Rejections rejections_;
};

}  // namespace quarn::records
