/*
 * Records notifications and answers dialogs from a preset while still forwarding to the wrapped
 * engine and notifier. attach registers operations whose handlers capture this object and share
 * its state with the overrides, so it must outlive them. Until attach has run, window_for_session
 * has no core and returns nothing.
 */
#include "host/automation_engine.h"

#include <string>

#include "host/host_core.h"
#include "host/host_operations.h"

namespace quarn::host {

void AutomationEngine::attach(HostCore& core) {
  core_ = &core;
  HostOperations& operations = core.operations();
  operations.add("notification.list", [this](HostCall& call) {
    Json list = Json::array();
    for (const Notification& n : shown_) list.push_back(Json{{"title", n.title}, {"body", n.body}});
    call.resolve(list);
  });
  operations.add("dialog.preset", [this](HostCall& call) {
    // A missing answer is told apart from null, because null is a valid answer that stands for a
    // cancel.
    if (!call.args.contains("answer")) {
      call.reject(call.op + ": argument answer must be a path, a list of paths or null");
      return;
    }
    Json answer = call.value("answer");
    std::vector<std::string> chosen;
    if (answer.is_string()) {
      chosen.push_back(answer.get<std::string>());
    } else if (!answer.is_null()) {
      auto paths = call.strings("answer");
      if (!paths) return;
      chosen = std::move(*paths);
    }
    // A cancel is stored as an empty list, which still counts as a preset. Presetting again before
    // a dialog opens replaces the earlier answer.
    preset_ = std::move(chosen);
    call.resolve(nullptr);
  });
}

bool AutomationEngine::answer_preset(DialogDone& done) {
  if (!preset_) return false;
  std::vector<std::string> chosen = std::move(*preset_);
  // Moving the list out leaves the optional engaged, so without this reset the next dialog would
  // be answered too.
  preset_.reset();
  // Later, as a real dialog answers: never inside the operation that asked.
  engine_.post([done = std::move(done), chosen = std::move(chosen)]() mutable { done(std::move(chosen)); });
  return true;
}

void AutomationEngine::show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) {
  // `done` is moved from only when a preset was used, so it is still intact for the real dialog
  // here.
  if (!answer_preset(done)) engine_.show_open_dialog(parent, options, std::move(done));
}

void AutomationEngine::show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) {
  if (!answer_preset(done)) engine_.show_save_dialog(parent, options, std::move(done));
}

void AutomationEngine::show(const Notification& notification) {
  shown_.push_back(notification);
  notifier_.show(notification);
}

std::optional<WindowId> AutomationEngine::window_for_session() {
  if (!core_) return std::nullopt;
  if (!main_window_handed_out_) {
    if (WindowEntry* main = core_->find_window(core_->config().windows.front().label)) {
      // Set only once the main window is found, so a session that comes too early does not use up
      // its turn.
      main_window_handed_out_ = true;
      return main->id;
    }
  }
  // The counter rises before the attempt, so a failed creation uses up its number and labels are
  // not repeated.
  auto created = core_->create_window(core_->window_template("automation-" + std::to_string(++windows_created_)));
  if (!created) return std::nullopt;
  return *created;
}

}  // namespace quarn::host
