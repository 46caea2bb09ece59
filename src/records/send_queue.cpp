/*
 * Passes refusals on to the station store and keeps their count and latest text in memory, filled
 * once at construction so that later reads need no query.
 */
#include "records/send_queue.h"

namespace quarn::records {
namespace {

// More refused records than anyone reads; the count says "at least" beyond it.
constexpr int kCountedRejections = 100000;

}  // namespace

SendQueue::SendQueue(StationStore& store) : store_(store) {
  auto refused = store_.rejected(kCountedRejections);
  if (!refused || refused->empty()) return;
  rejections_.count = static_cast<std::int64_t>(refused->size());
  // The store lists refused records by descending seq, so the front one is the newest.
  const Json reason = refused->front().value("rejected_reason", Json());
  if (reason.is_string()) rejections_.latest = reason.get<std::string>();
}

Status SendQueue::mark_rejected(std::int64_t seq, const std::string& server_text) {
  // Counted only after the store has taken it, so a failed write changes nothing here.
  if (Status set_aside = store_.mark_rejected(seq, server_text); !set_aside) return set_aside;
  std::lock_guard lock(mutex_);
  ++rejections_.count;
  rejections_.latest = server_text;
  return {};
}

Rejections SendQueue::rejections() {
  std::lock_guard lock(mutex_);
  return rejections_;
}

}  // namespace quarn::records
