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
#include "records/central_fault.h"
#include "records/send_queue.h"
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
// batches, on its own thread. A record already on the server counts as sent; a record the
// server refuses is set aside with its text (found by sending a refused batch one record at
// a time), so it never holds back the records behind it. While the server cannot be reached
// or refuses the login it waits longer each time (up to a minute), and a new record or a new
// setting wakes it at once. It logs in as soon as a connection is set, so "up to date" means
// checked, and checks again after each idle minute.
class RecordSender {
 public:
  using StatusListener = std::function<void(const Json& status)>;

  // `settings` is read here once (the first state says whether a connection is set).
  RecordSender(StationStore& store, std::function<SenderConnection()> settings, StatusListener on_change,
               SenderOptions options = {});
  ~RecordSender();  // stops the thread

  // Something changed: new settings (then the connection is made again), or new records.
  void wake(bool settings_changed = false);
  // New records are in the store: the state's count follows at once, and the thread wakes.
  void records_added();
  // {state, cause, waiting, unreachable_since, last_error, rejected, rejected_error}:
  //   state "off" (no connection set), "connecting" (set, not yet checked), "up_to_date"
  //   (logged in, nothing waiting) or "waiting" (records to send, or a fault);
  //   cause, while waiting on a fault: "unreachable", "login", "permission", "refused"
  //   (the server refuses every record sent) or "store" (the station's own), else null; last_error: the server's or
  //   driver's text; waiting: the queue's count; rejected: records the server refused (kept on the station, never sent
  //   again), and rejected_error the server's text for the latest.
  Json status();
  // Waits until the queue is empty and the state up to date (or `timeout` passes); for
  // tests and the benchmark.
  bool wait_until_up_to_date(std::chrono::milliseconds timeout);

 private:
  void run();
  void publish(const std::string& state);
  Json status_of(const std::string& state);
  // Waits for `how_long` or a wake; false when stopping. `woken` tells which ended it.
  bool pause(std::chrono::milliseconds how_long, bool* woken = nullptr);
  // Logs in and makes sure the table is there.
  Status connect(const SenderConnection& where);
  // Writes the station's heartbeat row when it is due (connected only).
  void beat(const SenderConnection& where);
  std::chrono::milliseconds until_next_beat() const;
  // After a fault: the state says it, then the wait; false when stopping.
  bool wait_after(CentralFault fault, const std::string& text, std::chrono::milliseconds& backoff);
  // Sends the batch one record at a time, sets aside those the server refuses; fails on any
  // other fault (the records not yet sent stay queued).
  Status send_each(const std::vector<QueuedRecord>& batch);
  void clear_fault();

  SendQueue queue_;
  std::function<SenderConnection()> settings_;
  StatusListener on_change_;
  SenderOptions options_;
  SenderConnection initial_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool woken_ = false;
  bool settings_changed_ = false;
  bool stopping_ = false;
  Json status_;
  // The thread's own, read by publish on the thread only.
  std::optional<std::string> cause_;
  std::optional<std::int64_t> unreachable_since_ms_;
  std::optional<std::string> last_error_;

  std::unique_ptr<CentralDatabase> central_;
  bool line_tables_ready_ = false;  // for this connection
  std::chrono::steady_clock::time_point next_beat_{};
  std::thread thread_;
};

}  // namespace quarn::records
