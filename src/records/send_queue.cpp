#include "records/send_queue.h"

#include <algorithm>

namespace quarn::records {

Result<std::vector<QueuedRecord>> SendQueue::unsent(int limit) {
  std::size_t skipped;
  {
    std::lock_guard lock(mutex_);
    skipped = rejected_.size();
  }
  auto queued = store_.unsent(limit + static_cast<int>(skipped));
  if (!queued) return queued;
  std::lock_guard lock(mutex_);
  std::erase_if(*queued, [this](const QueuedRecord& record) { return rejected_.contains(record.seq); });
  if (queued->size() > static_cast<std::size_t>(limit)) queued->resize(static_cast<std::size_t>(limit));
  return queued;
}

Result<std::int64_t> SendQueue::unsent_count() {
  auto count = store_.unsent_count();
  if (!count) return count;
  std::lock_guard lock(mutex_);
  return std::max<std::int64_t>(0, *count - static_cast<std::int64_t>(rejected_.size()));
}

Status SendQueue::mark_sent(const std::vector<std::int64_t>& seqs) { return store_.mark_sent(seqs); }

Status SendQueue::mark_rejected(std::int64_t seq, const std::string& server_text) {
  std::lock_guard lock(mutex_);
  rejected_[seq] = server_text;
  latest_ = server_text;
  return {};
}

Rejections SendQueue::rejections() {
  std::lock_guard lock(mutex_);
  return Rejections{static_cast<std::int64_t>(rejected_.size()), latest_};
}

}  // namespace quarn::records
