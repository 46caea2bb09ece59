/*
 * Finds out which board addresses respond, with one thread per distinct address, all joined before
 * the results are read. The map's lock is held only to find or create an address's entry; the
 * entry's own lock then orders callers asking about that address, so concurrent calls share one
 * rate limit and one last result.
 */
#include "devices/address_probe.h"

#include <algorithm>
#include <condition_variable>
#include <optional>
#include <thread>

namespace quarn {

// One address's last probe: when it was sent and what came back; `busy` while in flight.
struct AddressProbe::Entry {
  std::mutex mutex;
  std::condition_variable done;
  bool busy = false;
  std::optional<Clock::time_point> sent;
  Result<bool> last = false;
};

AddressProbe::AddressProbe(Echo echo) : echo_(std::move(echo)) {}

std::shared_ptr<AddressProbe::Entry> AddressProbe::entry_for(const std::string& address) {
  std::lock_guard lock(mutex_);
  auto& entry = entries_[address];
  if (!entry) entry = std::make_shared<Entry>();
  return entry;
}

Result<AddressProbe::Answer> AddressProbe::probe(const std::vector<std::string>& addresses) {
  std::vector<std::string> distinct;
  for (const std::string& address : addresses) {
    if (std::find(distinct.begin(), distinct.end(), address) == distinct.end()) distinct.push_back(address);
  }
  if (distinct.size() > kMaxAddresses) {
    return fail("at most " + std::to_string(kMaxAddresses) + " addresses can be probed at once");
  }

  // Sized before the threads start: each thread writes its own element, so the vector needs no
  // lock.
  std::vector<Result<bool>> results(distinct.size(), false);
  std::vector<std::thread> probes;
  probes.reserve(distinct.size());
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    probes.emplace_back([this, &distinct, &results, i] {
      auto entry = entry_for(distinct[i]);
      std::unique_lock lock(entry->mutex);
      entry->done.wait(lock, [&] { return !entry->busy; });
      // Read after the wait: a caller held up 300 ms by another's echo finds that echo about 300
      // ms old, within the 1000, and takes its result.
      const auto now = Clock::now();
      if (entry->sent && now - *entry->sent < kMinInterval) {
        results[i] = entry->last;
        return;
      }
      entry->busy = true;
      entry->sent = now;
      // Unlocked for the echo so that other callers can reach the wait; `busy`, already set, holds
      // them there.
      lock.unlock();
      Result<bool> answer = echo_(distinct[i], kTimeout);
      lock.lock();
      entry->last = answer;
      entry->busy = false;
      entry->done.notify_all();
      results[i] = std::move(answer);
    });
  }
  for (std::thread& probe : probes) probe.join();

  Answer answer;
  // An address that ends up in neither list was probed and stayed silent.
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    if (!results[i]) {
      answer.refused[distinct[i]] = results[i].error();
    } else if (*results[i]) {
      answer.answering.push_back(distinct[i]);
    }
  }
  return answer;
}

}  // namespace quarn
