#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/result.h"

namespace quarn {

// Which board addresses answer, asked as often as a hands-free page likes: each address is
// sent at most one echo request per kMinInterval (a later question within it gets the last
// answer), and a question for an address already being probed waits for that probe, so
// the network never sees more than one echo per address per second.
class AddressProbe {
 public:
  using Clock = std::chrono::steady_clock;
  // One echo request to one address: true when it answered in time.
  using Echo = std::function<Result<bool>(const std::string& address, std::chrono::milliseconds timeout)>;

  static constexpr std::chrono::milliseconds kMinInterval{1000};
  static constexpr std::chrono::milliseconds kTimeout{500};
  static constexpr std::size_t kMaxAddresses = 16;

  struct Answer {
    std::vector<std::string> answering;          // in the order asked
    std::map<std::string, std::string> refused;  // address -> why it cannot be probed
  };

  explicit AddressProbe(Echo echo);

  // Probes the addresses (duplicates once) in parallel; fails only when more than
  // kMaxAddresses distinct addresses are asked at once.
  Result<Answer> probe(const std::vector<std::string>& addresses);

 private:
  struct Entry;
  std::shared_ptr<Entry> entry_for(const std::string& address);

  Echo echo_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Entry>> entries_;
};

}  // namespace quarn
