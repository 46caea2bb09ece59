#include "records/record_sender.h"

#include <algorithm>

#include "base/diagnostic_logger.h"
#include "base/version.h"
#include "records/central_database.h"
#include "records/record_time.h"
#include "records/station_heartbeat.h"

namespace quarn::records {
namespace {

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

}  // namespace

RecordSender::RecordSender(StationStore& store, std::function<SenderConnection()> settings, StatusListener on_change,
                           SenderOptions options)
    : queue_(store),
      settings_(std::move(settings)),
      on_change_(std::move(on_change)),
      options_(std::move(options)),
      initial_(settings_()) {
  status_ = status_of(initial_.connection.empty() ? "off" : "connecting");
  thread_ = std::thread([this] { run(); });
}

RecordSender::~RecordSender() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so a thread about to wait in pause cannot miss it. The join then lasts
    // until the step in progress, such as an upload, is over.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void RecordSender::wake(bool settings_changed) {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
    // Combined with the old value, so a later plain wake does not erase a settings change that run
    // has yet to handle.
    settings_changed_ = settings_changed_ || settings_changed;
  }
  changed_.notify_all();
}

void RecordSender::records_added() {
  Result<std::int64_t> waiting = queue_.unsent_count();
  Json next;
  {
    std::lock_guard lock(mutex_);
    if (waiting) status_["waiting"] = *waiting;
    // Up to date no longer: records wait to be sent (the cause, if any, stays).
    if (status_["state"] == "up_to_date" && waiting && *waiting > 0) status_["state"] = "waiting";
    next = status_;
    woken_ = true;
  }
  changed_.notify_all();
  if (on_change_) on_change_(next);
}

Json RecordSender::status() {
  std::lock_guard lock(mutex_);
  return status_;
}

bool RecordSender::wait_until_up_to_date(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return status_["state"] == "up_to_date"; });
}

Json RecordSender::status_of(const std::string& state) {
  Result<std::int64_t> waiting = queue_.unsent_count();
  const Rejections rejected = queue_.rejections();
  return Json{{"state", state},
              {"cause", optional_text(cause_)},
              {"waiting", waiting ? *waiting : 0},
              {"unreachable_since", unreachable_since_ms_ ? Json(iso_local(*unreachable_since_ms_)) : Json()},
              {"last_error", optional_text(last_error_)},
              {"rejected", rejected.count},
              {"rejected_error", optional_text(rejected.latest)}};
}

void RecordSender::publish(const std::string& state) {
  Json next = status_of(state);
  bool differs;
  {
    std::lock_guard lock(mutex_);
    differs = next != status_;
    status_ = next;
  }
  changed_.notify_all();
  if (differs && on_change_) on_change_(next);
}

bool RecordSender::pause(std::chrono::milliseconds how_long, bool* woken) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, how_long, [this] { return woken_ || stopping_; });
  if (woken) *woken = woken_;
  woken_ = false;
  return !stopping_;
}

void RecordSender::clear_fault() {
  cause_.reset();
  unreachable_since_ms_.reset();
  last_error_.reset();
}

Status RecordSender::connect(const SenderConnection& where) {
  auto connected = CentralDatabase::connect(where.connection, where.password, options_.timeout_seconds);
  if (!connected) return fail(connected.error());
  if (Status table = (*connected)->ensure_table(); !table) return table;
  central_ = std::move(*connected);
  line_tables_ready_ = false;
  return {};
}

std::chrono::milliseconds RecordSender::until_next_beat() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(next_beat_ - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

void RecordSender::beat(const SenderConnection& where) {
  if (where.station.empty() || !central_ || std::chrono::steady_clock::now() < next_beat_) return;
  next_beat_ = std::chrono::steady_clock::now() + options_.heartbeat_interval;
  if (!line_tables_ready_) {
    if (Status made = ensure_line_tables(central_->connection()); !made) {
      std::fprintf(stderr, "records: no station_heartbeat table: %s\n", made.error().c_str());
      return;
    }
    line_tables_ready_ = true;
  }
  Result<std::int64_t> waiting = queue_.unsent_count();
  const Heartbeat heartbeat{where.station, waiting ? *waiting : 0, std::string(kAppVersion)};
  if (Status written = write_heartbeat(central_->connection(), heartbeat); !written) {
    std::fprintf(stderr, "records: heartbeat not written: %s\n", written.error().c_str());
  }
}

bool RecordSender::wait_after(CentralFault fault, const std::string& text, std::chrono::milliseconds& backoff) {
  central_.reset();
  cause_ = fault_name(fault);
  if (fault == CentralFault::Unreachable) {
    if (!unreachable_since_ms_) unreachable_since_ms_ = now_ms();
  } else {
    unreachable_since_ms_.reset();
  }
  last_error_ = text;
  log(LogLevel::Warn, "records", std::string("central database (") + fault_name(fault) + "): " + text);
  publish("waiting");
  if (!pause(backoff)) return false;
  backoff = std::min(backoff * 2, options_.longest_backoff);
  return true;
}

Status RecordSender::send_each(const std::vector<QueuedRecord>& batch) {
  for (const QueuedRecord& queued : batch) {
    Status sent = central_->insert({queued.record});
    if (!sent) {
      if (classify_fault(sent.error()) != CentralFault::Record) return sent;
      log(LogLevel::Warn, "records",
          "the central database refused record " + queued.record.value("record_id", std::string()) + ": " + sent.error());
      if (Status set_aside = queue_.mark_rejected(queued.seq, sent.error()); !set_aside) return set_aside;
      continue;
    }
    // Sent again later when this fails; the server keeps one row per record.
    if (Status marked = queue_.mark_sent({queued.seq}); !marked) return marked;
  }
  return {};
}

void RecordSender::run() {
  std::chrono::milliseconds backoff = options_.first_backoff;
  SenderConnection where = initial_;
  bool read_settings = false;  // the constructor has just read them
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (settings_changed_) {
        settings_changed_ = false;
        central_.reset();
        cause_.reset();
        unreachable_since_ms_.reset();
        last_error_.reset();
        backoff = options_.first_backoff;
      }
    }
    // The settings (a file and the credential store) are read again only to connect.
    if (!central_ && read_settings) where = settings_();
    read_settings = true;
    if (where.connection.empty()) {
      central_.reset();
      clear_fault();
      publish("off");
      if (!pause(std::chrono::hours(1))) return;
      continue;
    }
    if (!central_) {
      if (!cause_) publish("connecting");
      if (Status connected = connect(where); !connected) {
        if (!wait_after(classify_fault(connected.error()), connected.error(), backoff)) return;
        continue;
      }
    }
    beat(where);
    Result<std::vector<QueuedRecord>> batch = queue_.unsent(static_cast<int>(options_.batch_size));
    if (!batch) {
      cause_ = "store";
      last_error_ = "station records: " + batch.error();
      publish("waiting");
      if (!pause(backoff)) return;
      backoff = std::min(backoff * 2, options_.longest_backoff);
      continue;
    }
    if (batch->empty()) {
      clear_fault();
      backoff = options_.first_backoff;
      publish("up_to_date");
      bool woken = false;
      if (!pause(std::min<std::chrono::milliseconds>(std::chrono::minutes(1), until_next_beat()), &woken)) return;
      // Idle for a minute: is the server still there and the login still good?
      if (!woken && central_) {
        if (auto alive = central_->server_version(); !alive) {
          if (!wait_after(classify_fault(alive.error()), alive.error(), backoff)) return;
        }
      }
      continue;
    }
    std::vector<Json> records;
    records.reserve(batch->size());
    for (const QueuedRecord& queued : *batch) records.push_back(queued.record);
    Status uploaded = central_->insert(records);
    if (!uploaded && classify_fault(uploaded.error()) == CentralFault::Record) {
      uploaded = send_each(*batch);
    } else if (uploaded) {
      if (options_.after_upload && !options_.after_upload(batch->size())) return;
      std::vector<std::int64_t> seqs;
      seqs.reserve(batch->size());
      for (const QueuedRecord& queued : *batch) seqs.push_back(queued.seq);
      if (Status marked = queue_.mark_sent(seqs); !marked) {
        // Sent again later; the server keeps one row per record.
        cause_ = "store";
        last_error_ = "station records: " + marked.error();
        publish("waiting");
        if (!pause(backoff)) return;
        continue;
      }
    }
    if (!uploaded) {
      if (!wait_after(classify_fault(uploaded.error()), uploaded.error(), backoff)) return;
      continue;
    }
    clear_fault();
    backoff = options_.first_backoff;
    Result<std::int64_t> left = queue_.unsent_count();
    if (left && *left > 0) publish("waiting");
  }
}

}  // namespace quarn::records
