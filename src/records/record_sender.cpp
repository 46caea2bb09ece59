#include "records/record_sender.h"

#include <algorithm>
#include <cstdio>

#include "records/central_database.h"
#include "records/record_time.h"
#include "records/station_heartbeat.h"

namespace quarn::records {

RecordSender::RecordSender(StationStore& store, std::function<SenderConnection()> settings, StatusListener on_change,
                           SenderOptions options)
    : store_(store), settings_(std::move(settings)), on_change_(std::move(on_change)), options_(std::move(options)) {
  status_ = Json{{"state", "off"}, {"waiting", 0}, {"unreachable_since", nullptr}, {"last_error", nullptr}};
  thread_ = std::thread([this] { run(); });
}

RecordSender::~RecordSender() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void RecordSender::wake(bool settings_changed) {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
    settings_changed_ = settings_changed_ || settings_changed;
  }
  changed_.notify_all();
}

Json RecordSender::status() {
  std::lock_guard lock(mutex_);
  return status_;
}

bool RecordSender::wait_until_up_to_date(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return status_["state"] == "up_to_date"; });
}

void RecordSender::publish(const std::string& state, std::int64_t waiting) {
  Json next{{"state", state},
            {"waiting", waiting},
            {"unreachable_since", unreachable_since_ms_ ? Json(iso_local(*unreachable_since_ms_)) : Json()},
            {"last_error", last_error_ ? Json(*last_error_) : Json()}};
  bool differs;
  {
    std::lock_guard lock(mutex_);
    differs = next != status_;
    status_ = next;
  }
  changed_.notify_all();
  if (differs && on_change_) on_change_(next);
}

bool RecordSender::pause(std::chrono::milliseconds how_long) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, how_long, [this] { return woken_ || stopping_; });
  woken_ = false;
  return !stopping_;
}

std::chrono::milliseconds RecordSender::until_next_beat() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(next_beat_ - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

void RecordSender::beat(const SenderConnection& where, std::int64_t waiting) {
  if (where.station.empty() || std::chrono::steady_clock::now() < next_beat_) return;
  next_beat_ = std::chrono::steady_clock::now() + options_.heartbeat_interval;
  if (!central_) {
    auto connected = CentralDatabase::connect(where.connection, where.password, options_.timeout_seconds);
    if (!connected) return;  // the upload below tells the server unreachable
    central_ = std::move(*connected);
    line_tables_ready_ = false;
    if (Status table = central_->ensure_table(); !table) return;
  }
  if (!line_tables_ready_) {
    if (Status made = ensure_line_tables(central_->connection()); !made) {
      std::fprintf(stderr, "records: no station_heartbeat table: %s\n", made.error().c_str());
      return;
    }
    line_tables_ready_ = true;
  }
  if (Status written = write_heartbeat(central_->connection(), Heartbeat{where.station, waiting}); !written) {
    std::fprintf(stderr, "records: heartbeat not written: %s\n", written.error().c_str());
  }
}

void RecordSender::run() {
  std::chrono::milliseconds backoff = options_.first_backoff;
  SenderConnection where;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (settings_changed_) {
        settings_changed_ = false;
        central_.reset();
        unreachable_since_ms_.reset();
        last_error_.reset();
        backoff = options_.first_backoff;
      }
    }
    // The settings (a file and the credential store) are read again only to connect.
    if (!central_) where = settings_();
    Result<std::int64_t> waiting = store_.unsent_count();
    if (where.connection.empty()) {
      central_.reset();
      unreachable_since_ms_.reset();
      last_error_.reset();
      publish("off", waiting ? *waiting : 0);
      if (!pause(std::chrono::hours(1))) return;
      continue;
    }
    beat(where, waiting ? *waiting : 0);
    Result<std::vector<QueuedRecord>> batch = store_.unsent(static_cast<int>(options_.batch_size));
    if (!batch) {
      last_error_ = "station records: " + batch.error();
      publish("waiting", waiting ? *waiting : 0);
      if (!pause(backoff)) return;
      backoff = std::min(backoff * 2, options_.longest_backoff);
      continue;
    }
    if (batch->empty()) {
      publish("up_to_date", 0);
      if (!pause(std::min<std::chrono::milliseconds>(std::chrono::minutes(1), until_next_beat()))) return;
      continue;
    }
    // Upload: connect when needed, then one transaction for the batch.
    Status uploaded;
    if (!central_) {
      auto connected = CentralDatabase::connect(where.connection, where.password, options_.timeout_seconds);
      if (connected) {
        central_ = std::move(*connected);
        line_tables_ready_ = false;
        uploaded = central_->ensure_table();
      } else {
        uploaded = fail(connected.error());
      }
    }
    if (uploaded && central_) {
      std::vector<Json> records;
      records.reserve(batch->size());
      for (const QueuedRecord& queued : *batch) records.push_back(queued.record);
      uploaded = central_->insert(records);
    }
    if (!uploaded || !central_) {
      central_.reset();
      if (!unreachable_since_ms_) unreachable_since_ms_ = now_ms();
      last_error_ = uploaded.error();
      std::fprintf(stderr, "records: central database unreachable: %s\n", uploaded.error().c_str());
      publish("waiting", waiting ? *waiting : static_cast<std::int64_t>(batch->size()));
      if (!pause(backoff)) return;
      backoff = std::min(backoff * 2, options_.longest_backoff);
      continue;
    }
    if (options_.after_upload && !options_.after_upload(batch->size())) return;
    std::vector<std::int64_t> seqs;
    seqs.reserve(batch->size());
    for (const QueuedRecord& queued : *batch) seqs.push_back(queued.seq);
    if (Status marked = store_.mark_sent(seqs); !marked) {
      // Sent again later; the server keeps one row per record.
      last_error_ = "station records: " + marked.error();
      publish("waiting", waiting ? *waiting : 0);
      if (!pause(backoff)) return;
      continue;
    }
    unreachable_since_ms_.reset();
    last_error_.reset();
    backoff = options_.first_backoff;
    Result<std::int64_t> left = store_.unsent_count();
    if (left && *left > 0) publish("waiting", *left);
  }
}

}  // namespace quarn::records
