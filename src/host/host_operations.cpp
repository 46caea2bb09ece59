/*
 * Answers the host requests of a page by looking up the operation's name in a table and running
 * the function stored there on the call. Each function reads its arguments first and returns at
 * the first one that fails, before it changes any state. Events, windows, notifications and paths
 * are answered before the function returns. Dialogs are held instead: the call gives up its answer
 * for an id, a posted task opens the dialog, and its callback completes that id through the core.
 */
#include "host/host_operations.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "host/dialog_rules.h"
#include "host/host_core.h"
#include "platform/paths.h"

namespace quarn::host {
namespace {

// Looks the caller up by id on each call, because its window may have closed since the message was
// posted.
WindowEntry* caller_window(HostCall& call) {
  WindowEntry* window = call.core.find_window(call.caller);
  if (!window) call.reject("the calling window is gone");
  return window;
}

// The window named by the argument `label`; nothing, answered with the error, otherwise.
WindowEntry* labelled_window(HostCall& call) {
  // A null return means the call is already answered, so callers must only return and not answer
  // again.
  auto label = call.string("label");
  if (!label) return nullptr;
  WindowEntry* window = call.core.find_window(*label);
  if (!window) call.reject("window " + *label + " not found");
  return window;
}

// Shared by listen and unlisten, which differ only in `change`. The window is always the caller's
// own, so a page cannot alter what another window listens for.
void listen(HostCall& call, void (*change)(WindowEntry&, const std::string&)) {
  auto event = call.string("event");
  if (!event) return;
  WindowEntry* window = caller_window(call);
  if (!window) return;
  change(*window, *event);
  call.resolve(nullptr);
}

void emit_event(HostCall& call) {
  auto event = call.string("event");
  if (!event) return;
  std::optional<std::string> target;
  // A null target leaves the optional empty, which sends to every listening window. Anything else
  // must be readable as a string, or nothing is sent.
  if (!call.value("target").is_null()) {
    target.emplace();
    if (!call.optional_string("target", *target)) return;
  }
  call.core.send_event(*event, call.value("payload"), std::move(target));
  call.resolve(nullptr);
}

void create_window(HostCall& call) {
  auto label = call.string("label");
  if (!label) return;
  // Everything not given is the main window's, except the minimum size.
  WindowDescription description = call.core.window_template(*label);
  if (!call.optional_string("url", description.url) || !call.optional_string("title", description.title)) return;
  // The template's width and height go in as the fallback, so a page may give one and keep the
  // main window's value for the other.
  auto width = call.size("width", description.width);
  if (!width) return;
  auto height = call.size("height", description.height);
  if (!height) return;
  description.width = *width;
  description.height = *height;
  if (auto created = call.core.create_window(description)) {
    call.resolve(nullptr);
  } else {
    call.reject(created.error());
  }
}

// Answers the held call `id` with what the dialog gave: for one path the path, for a
// list the list, null when cancelled.
DialogDone answer_dialog(HostCall& call, bool list) {
  // From here the answer belongs to the core under `id`. The callback keeps only that number and a
  // weak reference, since the call does not outlive this turn and the core may be gone when the
  // user finishes.
  std::uint64_t id = call.hold();
  std::weak_ptr<HostCore> core = call.core.weak_from_this();
  return [core, id, list](std::vector<std::string> chosen) {
    Json answer = nullptr;
    // The shape follows what was asked for, not how many were chosen: one file "/a" gives ["/a"]
    // for a list and "/a" otherwise.
    if (!chosen.empty()) answer = list ? Json(chosen) : Json(chosen.front());
    if (auto alive = core.lock()) alive->complete(id, CommandResult::success(std::move(answer)));
  };
}

// Dialogs open from a later turn of the event loop, never inside the page's message (a
// modal loop inside a WebView2 event handler is not supported).
template <typename Options>
void show_dialog_soon(HostCall& call, Options options, DialogDone done,
                      void (Engine::*show)(WindowId, const Options&, DialogDone)) {
  WindowId parent = call.caller;
  // The task owns the options and the callback, as the caller's locals are gone when it runs. It
  // is mutable so that `done` can be moved on to the engine.
  call.core.engine().post([core = call.core.weak_from_this(), parent, options = std::move(options),
                           done = std::move(done), show]() mutable {
    auto alive = core.lock();
    // If the parent closed in the meantime no dialog opens and `done` is never called; the core
    // dropped the held answer with the window. Ids are not reused, so a newer window is never
    // taken for the parent.
    if (alive && alive->find_window(parent)) (alive->engine().*show)(parent, options, std::move(done));
  });
}

void open_dialog(HostCall& call) {
  OpenDialogOptions options;
  options.directory = call.flag("directory");
  options.multiple = call.flag("multiple");
  // Needs `directory` read first, as the default title depends on it. A title or defaultPath that
  // is not a string is ignored and the default stays.
  options.title = options.directory ? "Select Folder" : "Open File";
  if (Json title = call.value("title"); title.is_string()) options.title = title.get<std::string>();
  if (Json start = call.value("defaultPath"); start.is_string()) {
    DialogStart where = dialog_start(start.get<std::string>());
    options.start_folder = std::move(where.folder);
    options.start_file = std::move(where.file);
  }
  auto filters = call.filters("filters");
  if (!filters) return;
  options.filters = dialog_filters(*filters);
  // Held only once the filters have been read: an earlier return would leave an answer waiting for
  // a dialog that never opens.
  DialogDone done = answer_dialog(call, options.multiple);
  show_dialog_soon(call, std::move(options), std::move(done), &Engine::show_open_dialog);
}

void save_dialog(HostCall& call) {
  SaveDialogOptions options;
  options.title = "Save File";
  if (!call.optional_string("title", options.title) || !call.optional_string("suggestedName", options.suggested_name)) {
    return;
  }
  auto filters = call.filters("filters");
  if (!filters) return;
  options.filters = dialog_filters(*filters);
  // Taken from the filters after the dialog rules have been applied, so it must follow the line
  // above.
  options.default_extension = default_extension(options.filters);
  DialogDone done = answer_dialog(call, false);
  show_dialog_soon(call, std::move(options), std::move(done), &Engine::show_save_dialog);
}

void show_notification(HostCall& call) {
  Notification notification;
  auto title = call.string("title");
  if (!title || !call.optional_string("body", notification.body)) return;
  notification.title = std::move(*title);
  call.core.notifier().show(notification);
  call.resolve(nullptr);
}

void join_path(HostCall& call) {
  auto parts = call.strings("parts");
  if (!parts) return;
  std::filesystem::path joined;
  // Path append rules apply: "a" and "b" are joined with a separator, an absolute part replaces
  // what came before it, and no parts give an empty string.
  for (const std::string& part : *parts) joined /= part;
  call.resolve(joined.string());
}

}  // namespace

HostOperations::HostOperations() {
  table_ = {
      {"event.listen", [](HostCall& c) { listen(c, WindowRegistry::listen); }},
      {"event.unlisten", [](HostCall& c) { listen(c, WindowRegistry::unlisten); }},
      {"event.emit", emit_event},
      {"window.current",
       [](HostCall& c) {
         if (WindowEntry* window = caller_window(c)) c.resolve(window->label);
       }},
      {"window.exists",
       [](HostCall& c) {
         // An unknown label is a normal answer of false here, where show, focus and close reject
         // it.
         if (auto label = c.string("label")) c.resolve(c.core.find_window(*label) != nullptr);
       }},
      {"window.create", create_window},
      {"window.show",
       [](HostCall& c) {
         if (WindowEntry* window = labelled_window(c)) {
           c.core.engine().show(window->id);
           c.resolve(nullptr);
         }
       }},
      {"window.focus",
       [](HostCall& c) {
         if (WindowEntry* window = labelled_window(c)) {
           c.core.engine().focus(window->id);
           c.resolve(nullptr);
         }
       }},
      // Answer first: closing the caller itself ends its page.
      {"window.close",
       [](HostCall& c) {
         if (WindowEntry* window = labelled_window(c)) {
           c.resolve(nullptr);
           c.core.close_soon(window->id);
         }
       }},
      {"dialog.open", open_dialog},
      {"dialog.save", save_dialog},
      {"notification.show", show_notification},
      {"path.join", join_path},
      {"platform.name", [](HostCall& c) { c.resolve(platform::platform_name()); }},
  };
}

void HostOperations::add(std::string name, HostOperation operation) {
  // A name already in the table is replaced, so an added facility can take over a built-in one.
  table_.insert_or_assign(std::move(name), std::move(operation));
}

void HostOperations::run(HostCall& call) const {
  auto found = table_.find(call.op);
  if (found == table_.end()) {
    call.reject("host operation " + call.op + " is not permitted");
    return;
  }
  found->second(call);
}

}  // namespace quarn::host
