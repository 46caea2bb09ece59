#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "bridge/json.h"
#include "records/station_store.h"

namespace quarn::records {

class CentralDatabase;

// Where and how to reach the central database, read again before every connection.
struct SenderConnection {
  std::string connection;  // empty: no central database ("off")
  std::optional<std::string> password;
  std::string station;  // the heartbeat's name of this station
};

struct SenderOptions {
  std::size_t batch_size = 500;
  std::chrono::milliseconds first_backoff{1000};
  std::chrono::milliseconds longest_backoff{60000};
  int timeout_seconds = 5;
  // Called between the server's commit and the local mark, with the batch's size; a
  // test's way to end the sender where a crash would leave the records sent but unmarked.
  // Answer false to stop there.
  std::function<bool(std::size_t)> after_upload;
  // How often the station's heartbeat row is written while the sender runs.
  std::chrono::milliseconds heartbeat_interval{30000};
};

// Uploads the station store's unsent records to the central database, oldest first, in
// batches, on its own thread. A record already on the server counts as sent. While the
// server cannot be reached it waits longer each time (up to a minute), and a new record or
// a new setting wakes it at once.
class RecordSender {
 public:
  using StatusListener = std::function<void(const Json& status)>;

  RecordSender(StationStore& store, std::function<SenderConnection()> settings, StatusListener on_change,
               SenderOptions options = {});
  ~RecordSender();  // stops the thread

  // Something changed: new records, or new settings (then the connection is made again).
  void wake(bool settings_changed = false);
  // {state: "off"|"up_to_date"|"waiting", waiting, unreachable_since, last_error}
  Json status();
  // Waits until the queue is empty and the state up to date (or `timeout` passes); for
  // tests and the benchmark.
  bool wait_until_up_to_date(std::chrono::milliseconds timeout);

 private:
  void run();
  void publish(const std::string& state, std::int64_t waiting);
  // Waits for `how_long` or a wake; false when stopping.
  bool pause(std::chrono::milliseconds how_long);
  // Writes the station's heartbeat when it is due (connecting if needed).
  void beat(const SenderConnection& where, std::int64_t waiting);
  std::chrono::milliseconds until_next_beat() const;

  StationStore& store_;
  std::function<SenderConnection()> settings_;
  StatusListener on_change_;
  SenderOptions options_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
  bool settings_changed_ = false;
  bool stopping_ = false;
  Json status_;
  std::optional<std::int64_t> unreachable_since_ms_;
  std::optional<std::string> last_error_;

  std::unique_ptr<CentralDatabase> central_;
  bool line_tables_ready_ = false;  // for this connection
  std::chrono::steady_clock::time_point next_beat_{};
  std::thread thread_;
};

}  // namespace quarn::records
