#pragma once

#include <optional>
#include <vector>

#include "bridge/json.h"
#include "host/host_engine.h"
#include "host/notifier.h"

namespace quarn::host {

class HostCore;

// The engine and notifier of the automation build (quarn-gui-e2e), wrapped around the
// real ones so that end-to-end tests can see and steer what a person would: it keeps every
// notification shown, and can answer the next open or save dialog without showing it.
// Everything else goes to the real engine unchanged. The application's normal build never
// makes one (platform_host.h).
class AutomationEngine final : public Engine, public Notifier {
 public:
  AutomationEngine(Engine& engine, Notifier& notifier) : engine_(engine), notifier_(notifier) {}

  // Adds the operations of the automation build to `core`, whose windows
  // window_for_session() hands out:
  // notification.list: the notifications shown so far [{title, body}], in order.
  // dialog.preset {answer}: the next dialog.open or dialog.save answers `answer` (a path,
  // a list of paths, or null for a cancel) without showing a chooser.
  void attach(HostCore& core);

  // The window for a WebDriver session's next browsing context: the main window the first
  // time, then a new window from the template ("automation-1", ...); nothing when it
  // cannot be made.
  std::optional<WindowId> window_for_session();

  Status start(EngineHost& host) override { return engine_.start(host); }
  void run() override { engine_.run(); }
  void quit() override { engine_.quit(); }
  void post(std::function<void()> task) override { engine_.post(std::move(task)); }
  void create_view(WindowId id, const WindowDescription& description, const std::string& uri) override {
    engine_.create_view(id, description, uri);
  }
  void run_script(WindowId id, const std::string& body, std::function<void()> done) override {
    engine_.run_script(id, body, std::move(done));
  }
  void show(WindowId id) override { engine_.show(id); }
  void focus(WindowId id) override { engine_.focus(id); }
  void close(WindowId id) override { engine_.close(id); }
  void show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) override;
  void show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) override;
  void show(const Notification& notification) override;

 private:
  // True when a preset answer was given to `done`.
  bool answer_preset(DialogDone& done);

  Engine& engine_;
  Notifier& notifier_;
  HostCore* core_ = nullptr;
  std::vector<Notification> shown_;
  std::optional<std::vector<std::string>> preset_;
  bool main_window_handed_out_ = false;
  int windows_created_ = 0;
};

}  // namespace quarn::host
