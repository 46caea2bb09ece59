#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_core.h"
#include "host/host_engine.h"
#include "host/notifier.h"

namespace quarn::host::testing {

// What a page got for one message, filled in when a delivery script carries its answer.
struct PageAnswer {
  WindowId window = 0;
  std::uint64_t message = 0;  // the message's id
  std::optional<std::string> value;  // JSON text
  std::optional<std::string> error;
  int answers = 0;

  bool answered() const { return answers > 0; }
  Json json() const { return value ? Json::parse(*value) : Json(); }
};

// An engine (and notifier) without a window system: it records what the core asks of it,
// as lines in the order asked ("view 1 main quarn://app/ 800x600", "script 2", "show 2", "close 2",
// "quit"), keeps dialogs open until the test answers them, and runs posted tasks when the
// test says so (posts may come from any thread, as from a real engine).
class RecordingEngine final : public Engine, public Notifier {
 public:
  struct Dialog {
    std::string kind;  // "open" or "save"
    WindowId parent;
    OpenDialogOptions open;
    SaveDialogOptions save;
    DialogDone done;
  };

  Status start(EngineHost& host) override {
    host_ = &host;
    if (!start_error.empty()) return fail(start_error);
    return {};
  }
  void run() override {}
  void quit() override { actions.push_back("quit"); }
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }
  // The window's first document starts in a later turn of the event loop, as a real
  // engine's does, and is reported then.
  void create_view(WindowId id, const WindowDescription& d, const std::string& uri) override {
    actions.push_back("view " + std::to_string(id) + " " + d.label + " " + uri + " " + std::to_string(d.width) + "x" +
                      std::to_string(d.height) + " min " + std::to_string(d.min_width) + "x" +
                      std::to_string(d.min_height) + " " + d.title);
    post([this, id] { host_->document_changed(id); });
  }
  // The page finishes a script in a later turn of the event loop, or only when the test
  // calls finish_scripts() while `hold_scripts` is set.
  void run_script(WindowId id, const std::string& script, std::function<void()> done) override {
    actions.push_back("script " + std::to_string(id));
    scripts.push_back({id, script});
    if (page_runs) page_runs(id, script);
    if (hold_scripts) {
      held_scripts_.push_back(std::move(done));
    } else {
      post(std::move(done));
    }
  }
  // Reports every held script as run; how many there were.
  std::size_t finish_scripts() {
    std::vector<std::function<void()>> held = std::exchange(held_scripts_, {});
    for (auto& done : held) done();
    return held.size();
  }
  void show(WindowId id) override { actions.push_back("show " + std::to_string(id)); }
  void focus(WindowId id) override { actions.push_back("focus " + std::to_string(id)); }
  // As a real engine: the window goes, and the engine reports it.
  void close(WindowId id) override {
    actions.push_back("close " + std::to_string(id));
    host_->window_closed(id);
  }
  void show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) override {
    actions.push_back("open-dialog " + std::to_string(parent));
    dialogs.push_back({"open", parent, options, {}, std::move(done)});
  }
  void show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) override {
    actions.push_back("save-dialog " + std::to_string(parent));
    dialogs.push_back({"save", parent, {}, options, std::move(done)});
  }
  void show(const Notification& n) override { notifications.push_back(n); }

  // Runs posted tasks (and those they post) until `done` holds; false after `limit`.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) return done();
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }
  // Runs every task posted so far, and those they post.
  void run_posted() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  std::string start_error;
  bool hold_scripts = false;
  // The page of window `id` runs `script` (as a page does at once, before reporting it done).
  std::function<void(WindowId id, const std::string& script)> page_runs;
  std::vector<std::string> actions;
  std::vector<std::pair<WindowId, std::string>> scripts;
  std::vector<Dialog> dialogs;
  std::vector<Notification> notifications;

 private:
  EngineHost* host_ = nullptr;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::function<void()>> held_scripts_;
};

}  // namespace quarn::host::testing
