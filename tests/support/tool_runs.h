#pragma once

// What tests of tool runs share: a script standing in for the tool, an emitter that
// records `burn_logs` and the answer, and the tool processes left running.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "bridge/events.h"
#include "support/test_files.h"

namespace quarn::testing {

// A shell script named as the tool.
inline std::filesystem::path write_tool(const std::filesystem::path& dir, const std::string& body,
                                        const std::string& name = "quarn") {
  std::filesystem::path path = dir / name;
  write_file(path, "#!/bin/sh\n" + body + "\n", true);
  return path;
}

// Processes named like the tool that run now ("pid: command line" each, from /proc), for
// messages of tests that expect none.
inline std::string running_tools() {
  std::string found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string comm, cmdline;
    try {  // a process may end while it is looked at
      comm = read_file(entry.path() / "comm");
      cmdline = read_file(entry.path() / "cmdline");
    } catch (const std::exception&) {
      continue;
    }
    if (comm != "quarn\n") continue;
    for (char& c : cmdline) c = c == '\0' ? ' ' : c;
    found += entry.path().filename().string() + ": " + cmdline + "\n";
  }
  return found;
}

// Records `burn_logs` payloads, and the answer, with the time each arrived.
class Recorder final : public Emitter {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::string text;
    Clock::time_point at;
  };

  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    if (event == events::kBurnLogs) events_.push_back({payload.get<std::string>(), Clock::now()});
    changed_.notify_all();
  }

  Reply reply() {
    return [this](const CommandResult& result) {
      std::lock_guard lock(mutex_);
      answers_.push_back(result);
      answered_at_ = Clock::now();
      events_at_answer_ = events_.size();
      changed_.notify_all();
    };
  }

  // Waits for the single answer; false on timeout.
  bool wait_answer(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !answers_.empty(); });
  }

  // Waits until some event contains `text`.
  bool wait_event(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const Entry& e : events_) {
        if (e.text.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const Entry& e : events_) texts.push_back(e.text);
    return texts;
  }
  std::vector<Entry> entries() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<CommandResult> answers() const {
    std::lock_guard lock(mutex_);
    return answers_;
  }
  Clock::time_point answered_at() const {
    std::lock_guard lock(mutex_);
    return answered_at_;
  }
  // How many events had arrived when the answer came.
  std::size_t events_at_answer() const {
    std::lock_guard lock(mutex_);
    return events_at_answer_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> events_;
  std::vector<CommandResult> answers_;
  Clock::time_point answered_at_{};
  std::size_t events_at_answer_ = 0;
};

}  // namespace quarn::testing
