/*
 * Carries out the host operations that pages may request. run_host_operation() looks the name up
 * in a fixed table and passes the handler a Call, which bundles the core, the calling window, the
 * arguments and the reply. with_string() and with_window() fetch an argument or reject the reply
 * themselves, so a handler's body runs only when the value is there. The open dialog moves its
 * reply into HostCore to be settled later; the other handlers answer before they return.
 */
#include "host/gtk/host_operations.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "host/gtk/app_window.h"
#include "host/gtk/host_core.h"
#include "host/gtk/open_dialog.h"
#include "platform/paths.h"

namespace quarn::host::gtk {
namespace {

// These are references, some into run_host_operation()'s own frame, so nothing that outlives the
// handler may keep a Call.
struct Call {
  HostCore& core;
  AppWindow& caller;
  const std::string& op;
  const Json& args;
  ScriptReply& reply;
};

// Answers with an error when an argument is missing; otherwise runs `body`.
void with_string(Call& call, const char* name, const std::function<void(const std::string&)>& body) {
  std::string error;
  if (auto value = string_argument(call.args, name, call.op, error)) {
    body(*value);
  } else {
    call.reply.reject(error);
  }
}

void with_window(Call& call, const std::function<void(AppWindow&)>& body) {
  // The body runs before with_string() returns, so capturing by reference is enough.
  with_string(call, "label", [&](const std::string& label) {
    if (AppWindow* window = call.core.find_window(label)) {
      body(*window);
    } else {
      call.reply.reject("window " + label + " not found");
    }
  });
}

void emit_event(Call& call) {
  with_string(call, "event", [&](const std::string& event) {
    std::optional<std::string> target;
    // A missing or null target means all listening windows; only a present value of another type
    // is an error.
    if (auto given = call.args.find("target"); given != call.args.end() && !given->is_null()) {
      if (!given->is_string()) {
        call.reply.reject("event.emit: argument target must be a string");
        return;
      }
      target = given->get<std::string>();
    }
    Json payload = call.args.contains("payload") ? call.args.at("payload") : Json();
    call.core.send_event(event, std::move(payload), std::move(target));
    // Resolving means the event is queued; the pages get it in a later turn of the main loop.
    call.reply.resolve(nullptr);
  });
}

void create_window(Call& call) {
  // windows.front() exists because HostCore::start() refuses a configuration without windows.
  with_string(call, "label", [&](const std::string& label) {
    // Everything not given is the main window's, except the minimum size.
    WindowDescription description = call.core.config().windows.front();
    description.label = label;
    description.min_width = description.min_height = 0;
    std::string error;
    // Each name is paired with the field it fills: with only "title" given, the title changes and
    // the url stays the main window's.
    for (auto [name, field] : {std::pair{"url", &description.url}, std::pair{"title", &description.title}}) {
      auto given = call.args.find(name);
      if (given == call.args.end() || given->is_null()) continue;
      if (!given->is_string()) {
        call.reply.reject(std::string("window.create: argument ") + name + " must be a string");
        return;
      }
      *field = given->get<std::string>();
    }
    auto width = size_argument(call.args, "width", description.width, call.op, error);
    auto height = size_argument(call.args, "height", description.height, call.op, error);
    if (!width || !height) {
      call.reply.reject(error);
      return;
    }
    description.width = *width;
    description.height = *height;
    if (std::string failure = call.core.create_window(description); !failure.empty()) {
      call.reply.reject(failure);
    } else {
      call.reply.resolve(nullptr);
    }
  });
}

void open_dialog(Call& call) {
  // The reply must outlive this call, so the core holds it and the callback keeps only the id. If
  // the calling window closes while the dialog is open, the entry is dropped and complete() does
  // nothing; the weak reference covers the core itself being gone.
  std::uint64_t id = call.core.hold_reply(std::move(call.reply), call.caller);
  std::weak_ptr<HostCore> core = call.core.weak_from_this();
  show_open_dialog(call.caller.window(), call.args, [core, id](CommandResult result) {
    if (auto alive = core.lock()) alive->complete(id, result);
  });
}

void join_path(Call& call) {
  auto parts = call.args.find("parts");
  if (parts == call.args.end() || !parts->is_array()) {
    call.reply.reject("path.join: argument parts must be a list of strings");
    return;
  }
  std::filesystem::path joined;
  for (const Json& part : *parts) {
    if (!part.is_string()) {
      call.reply.reject("path.join: argument parts must be a list of strings");
      return;
    }
    // The operator adds separators itself, and an absolute part replaces what came before: "a",
    // "b.txt" gives "a/b.txt", but "a", "/b" gives "/b". An empty list gives an empty string.
    joined /= part.get<std::string>();
  }
  call.reply.resolve(joined.string());
}

using Operation = void (*)(Call&);

// Built at the first call and then shared. The table is the whole set of permitted operations, so
// a new one needs a row here. Handlers are plain function pointers, so the lambdas cannot capture
// and get everything through Call.
const std::map<std::string, Operation, std::less<>>& operations() {
  static const std::map<std::string, Operation, std::less<>> table{
      {"event.listen",
       [](Call& c) {
         with_string(c, "event", [&](const std::string& e) {
           c.caller.listen(e);
           c.reply.resolve(nullptr);
         });
       }},
      {"event.unlisten",
       [](Call& c) {
         with_string(c, "event", [&](const std::string& e) {
           c.caller.unlisten(e);
           c.reply.resolve(nullptr);
         });
       }},
      {"event.emit", emit_event},
      {"window.current", [](Call& c) { c.reply.resolve(c.caller.label()); }},
      {"window.exists",
       [](Call& c) {
         // An unknown label is an ordinary answer here, false, not the error with_window() would
         // give.
         with_string(c, "label", [&](const std::string& l) { c.reply.resolve(c.core.find_window(l) != nullptr); });
       }},
      {"window.create", create_window},
      {"window.show",
       [](Call& c) {
         with_window(c, [&](AppWindow& w) {
           w.show();
           c.reply.resolve(nullptr);
         });
       }},
      {"window.focus",
       [](Call& c) {
         with_window(c, [&](AppWindow& w) {
           w.focus();
           c.reply.resolve(nullptr);
         });
       }},
      // Answer first: closing the caller itself ends its page.
      {"window.close",
       [](Call& c) {
         with_window(c, [&](AppWindow& w) {
           c.reply.resolve(nullptr);
           // close_soon() notes the window's id and destroys it in a later turn of the loop, so
           // `w` stays valid until this handler returns, even when it is the caller.
           c.core.close_soon(w);
         });
       }},
      {"dialog.open", open_dialog},
      {"path.join", join_path},
      {"platform.name", [](Call& c) { c.reply.resolve(platform::platform_name()); }},
  };
  return table;
}

}  // namespace

void run_host_operation(HostCore& core, AppWindow& caller, const HostMessage& message, ScriptReply reply) {
  auto found = operations().find(message.op);
  if (found == operations().end()) {
    reply.reject("host operation " + message.op + " is not permitted");
    return;
  }
  // `reply` is this function's own parameter, so it is gone when the handler returns unless the
  // handler has moved it elsewhere.
  Call call{core, caller, message.op, message.args, reply};
  found->second(call);
}

}  // namespace quarn::host::gtk
