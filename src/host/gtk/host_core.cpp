/*
 * Connects the GTK windows, their pages' messages and the command dispatcher. A message enters at
 * handle_message(), which checks the page's address and then refuses it, runs a host operation or
 * dispatches a command whose answer waits in pending_. Command results and events go through the
 * outbox, which wakes drain_outbox() on the main loop, where events become scripts for the windows
 * and results settle the held answers. start() must succeed before run_event_loop(), and a
 * shared_ptr must own the object, because deferred work reaches it through weak references.
 */
#include "host/gtk/host_core.h"

#include <algorithm>
#include <csignal>
#include <system_error>
#include <utility>

#include "host/diagnostic_logger.h"
#include "host/gtk/app_window.h"
#include "host/gtk/asset_scheme.h"
#ifdef QUARN_AUTOMATION_SUPPORT
#include "host/gtk/automation.h"
#endif
#include "host/gtk/host_operations.h"
#include "host/gtk/navigation_policy.h"
#include "host/origin_policy.h"
#include "host/wire_message.h"

namespace quarn::host::gtk {
namespace {

// Scripts larger than this are sent in pieces, so one flood of events cannot build an
// unbounded string.
constexpr std::size_t kMaxScriptBytes = 512 * 1024;

// The replace handler swaps invalid UTF-8 for U+FFFD, where the default would throw in the middle
// of a drain.
std::string js_literal(const Json& value) {
  // ASCII-only JSON is a valid JavaScript expression everywhere (no raw U+2028/U+2029).
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

// Data of one idle source. The weak reference makes a source that outlives the core do nothing.
struct DrainRequest {
  std::weak_ptr<HostCore> core;
};

}  // namespace

// origin_ and catalog_ read config_, not the moved-from parameter, so config_ must stay declared
// before them in the class.
HostCore::HostCore(HostConfig config, Dispatcher& dispatcher)
    : config_(std::move(config)),
      dispatcher_(dispatcher),
      origin_(config_.dev_server ? kDevServerOrigin : kEmbeddedOrigin),
      catalog_(config_.assets, write_to_standard_error) {}

HostCore::~HostCore() {
  if (outbox_) outbox_->close();
  // Held answers go before the windows whose pages wait for them, and the windows before the
  // context their web views use.
  pending_.clear();
  while (!windows_.empty()) windows_.pop_back();  // a window's destructor destroys its frame
  if (context_) g_object_unref(context_);
  if (icon_) g_object_unref(icon_);
  if (loop_) g_main_loop_unref(loop_);
}

bool HostCore::start(std::string& error) {
  // The tool's lines are copied to standard error, which a desktop start may leave as a
  // closed pipe: a failed write must not end the application. Children get the default
  // disposition back when they start.
  std::signal(SIGPIPE, SIG_IGN);
  if (!gtk_init_check(nullptr, nullptr)) {
    error = "cannot open the display";
    return false;
  }
  if (config_.windows.empty()) {
    error = "no window is configured";
    return false;
  }

  // The core owns the outbox, so a strong reference in its wake function would form a cycle and
  // neither would be freed. Without a shared_ptr owner this would be empty and the outbox would
  // never drain.
  std::weak_ptr<HostCore> weak = weak_from_this();
  outbox_ = std::make_shared<Outbox>([weak] {
    // Always deferred through an idle source, never run inline, so a post from the main
    // thread cannot re-enter whatever posted it.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          if (auto core = static_cast<DrainRequest*>(data)->core.lock()) core->drain_outbox();
          // Each wake-up gets one run; removing the source calls the notify below, which deletes
          // the request.
          return G_SOURCE_REMOVE;
        },
        new DrainRequest{weak}, [](gpointer data) { delete static_cast<DrainRequest*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
  });
  emitter_ = std::make_shared<OutboxEmitter>(outbox_);

  WebKitWebsiteDataManager* data_manager = nullptr;
  if (config_.storage_directory) {
    std::error_code ignored;
    std::filesystem::create_directories(*config_.storage_directory, ignored);
    std::string base = config_.storage_directory->string();
    std::string cache = (*config_.storage_directory / "cache").string();
    data_manager = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory",
                                                   cache.c_str(), nullptr);
  } else {
    log(LogLevel::Warn, "host", "no per-user data folder: the local store lasts only until exit");
    data_manager = webkit_website_data_manager_new_ephemeral();
  }
  context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Registered before the windows are made below, as their first load may already use this scheme.
  register_asset_scheme(context_, catalog_);
#ifdef QUARN_AUTOMATION_SUPPORT
  if (config_.automation) enable_automation(*this);
#else
  config_.automation = false;  // compiled into the test build only
#endif

  if (config_.icon.size > 0 &&
      config_.icon.rgba.size() == static_cast<std::size_t>(config_.icon.size) * config_.icon.size * 4) {
    // The pixels are not copied. They stay valid because config_ is a member and the destructor
    // releases icon_ before members go.
    GBytes* pixels = g_bytes_new_static(config_.icon.rgba.data(), config_.icon.rgba.size());
    icon_ = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, config_.icon.size, config_.icon.size,
                                      config_.icon.size * 4);
    g_bytes_unref(pixels);
  }

  loop_ = g_main_loop_new(nullptr, FALSE);
  for (const WindowDescription& description : config_.windows) {
    if (std::string failure = create_window(description); !failure.empty()) {
      // Windows made before the failing one stay in windows_ until the core is destroyed.
      error = failure;
      return false;
    }
  }
  log(LogLevel::Info, "host", "serving " + std::to_string(catalog_.size()) + " documents from " + origin_);
  return true;
}

void HostCore::run_event_loop() {
  // Windows can already be gone before the loop starts. g_main_loop_run() does not remember an
  // earlier quit, so running with no window left would not return.
  if (!windows_.empty()) g_main_loop_run(loop_);
  // No drain runs once the loop has ended, so the outbox is closed.
  outbox_->close();
}

std::string HostCore::create_window(const WindowDescription& description, AppWindow** created) {
  if (description.label.empty()) return "window.create: the label must not be empty";
  if (find_window(description.label)) return "a window with label " + description.label + " already exists";
  std::string error;
  auto uri = resolve_window_url(description.url, origin_, error);
  if (!uri) return error;
  // Ids count up from 1 and are not reused, while a label is free again once its window closes.
  // Deferred work therefore remembers the id. The window joins windows_ only after its constructor
  // returns, so find_window() does not see it before that.
  windows_.push_back(std::make_unique<AppWindow>(*this, next_window_id_++, description, *uri));
  log(LogLevel::Debug, "host", "window " + description.label + " opened at " + *uri);
  // The pointer is borrowed: windows_ keeps ownership and the window is deleted when it closes.
  if (created) *created = windows_.back().get();
  return {};
}

AppWindow* HostCore::find_window(const std::string& label) const {
  for (const auto& window : windows_) {
    if (window->label() == label) return window.get();
  }
  return nullptr;
}

// The main window is the one with the first configured label. This gives null once it has closed,
// even with other windows open, unless a new window has taken that label.
AppWindow* HostCore::main_window() const {
  return config_.windows.empty() ? nullptr : find_window(config_.windows.front().label);
}

void HostCore::window_destroyed(AppWindow* window) {
  std::uint64_t id = window->id();
  log(LogLevel::Debug, "host", "window " + window->label() + " closed");
  // Answers owed to this window are dropped first, so a command that finishes later finds no entry
  // in complete().
  std::erase_if(pending_, [id](const auto& entry) { return entry.second.window_id == id; });
  auto found = std::find_if(windows_.begin(), windows_.end(), [window](const auto& w) { return w.get() == window; });
  // This deletes the window, so neither the rest of this function nor the caller may use the
  // pointer afterwards.
  if (found != windows_.end()) windows_.erase(found);
  if (windows_.empty() && loop_) g_main_loop_quit(loop_);
}

void HostCore::close_soon(const AppWindow& window) {
  struct CloseRequest {
    std::weak_ptr<HostCore> core;
    std::uint64_t window_id;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* request = static_cast<CloseRequest*>(data);
        if (auto core = request->core.lock()) {
          // Searched by id because the window may have closed since the request, and its label may
          // belong to another by now.
          for (const auto& window : core->windows_) {
            if (window->id() == request->window_id) {
              window->destroy();
              // destroy() may lead to window_destroyed(), which erases from windows_ and
              // invalidates the loop's iterator, so the loop must stop here.
              break;
            }
          }
        }
        return G_SOURCE_REMOVE;
      },
      new CloseRequest{weak_from_this(), window.id()}, [](gpointer data) { delete static_cast<CloseRequest*>(data); });
}

void HostCore::guard_navigation(WebKitWebView* view) { refuse_foreign_navigation(view, origin_); }

void HostCore::handle_message(AppWindow& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  ScriptReply answer(reply, jsc_value_get_context(value));
  const char* page = webkit_web_view_get_uri(window.view());
  // Checked for each message, not once per window, because one view can show different pages over
  // time.
  if (!page || !is_application_uri(page, origin_)) {
    log(LogLevel::Warn, "host", std::string("bridge refused to the page ") + (page ? page : "(none)"));
    answer.reject("the bridge is not available to this page");
    return;
  }

  Json message;
  if (char* text = jsc_value_to_json(value, 0)) {
    message = Json::parse(text, nullptr, false);
    g_free(text);
  }
  // A value without a JSON form leaves `message` null, and text that fails to parse is turned into
  // null, so the parser gets an ordinary value either way.
  WireMessage parsed = parse_wire_message(message.is_discarded() ? Json() : message);

  if (auto* refused = std::get_if<RefusedMessage>(&parsed)) {
    answer.reject(refused->error);
  } else if (auto* host = std::get_if<HostMessage>(&parsed)) {
    run_host_operation(*this, window, *host, std::move(answer));
  } else {
    auto& invoke = std::get<InvokeMessage>(parsed);
    // The answer is stored before the dispatch, so even a command that finishes at once has an id
    // to answer to. The callback carries only that id and a weak outbox: it can run on a worker
    // thread or after the core is gone, while the ScriptReply stays on the main thread.
    std::uint64_t id = hold_reply(std::move(answer), window);
    std::weak_ptr<Outbox> outbox = outbox_;
    dispatcher_.dispatch(invoke.cmd, std::move(invoke.args), emitter_, [outbox, id](CommandResult result) {
      if (auto target = outbox.lock()) target->post(OutgoingReply{id, std::move(result)});
    });
  }
}

std::uint64_t HostCore::hold_reply(ScriptReply reply, const AppWindow& window) {
  std::uint64_t id = next_reply_id_++;
  pending_.emplace(id, PendingReply{std::move(reply), window.id()});
  return id;
}

void HostCore::complete(std::uint64_t id, const CommandResult& result) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;  // its window has closed
  // Moved out and erased before it is answered, so a second complete() for the same id finds
  // nothing.
  ScriptReply reply = std::move(found->second.reply);
  pending_.erase(found);
  reply.complete(result);
}

void HostCore::send_event(const std::string& name, Json payload, std::optional<std::string> target) {
  outbox_->post(OutgoingEvent{name, std::move(payload), std::move(target)});
}

// Keeps the order of posting while batching events. For a window that listens to all of them,
// events A and B, a result and event C give one script with A and B, then the answer, then a
// second script with C.
void HostCore::drain_outbox() {
  std::map<AppWindow*, std::string> scripts;
  for (Outgoing& item : outbox_->take()) {
    if (auto* event = std::get_if<OutgoingEvent>(&item)) {
      queue_delivery(*event, scripts);
    } else {
      // Events emitted before this answer reach their pages first.
      flush_deliveries(scripts);
      auto& reply = std::get<OutgoingReply>(item);
      complete(reply.id, reply.result);
    }
  }
  flush_deliveries(scripts);
}

void HostCore::queue_delivery(const OutgoingEvent& event, std::map<AppWindow*, std::string>& scripts) {
  std::string call;
  for (const auto& window : windows_) {
    // An event without a target goes to every window that listens for it.
    if (event.target && window->label() != *event.target) continue;
    if (!window->listens(event.name)) continue;
    // Built at the first listening window and reused for the others, so the payload is serialised
    // once, or not at all when nobody listens.
    if (call.empty()) {
      // Each call has its own try, so a handler that throws does not stop the later events in the
      // same script.
      call = "try{h.deliver(" + js_literal(event.name) + "," + js_literal(event.payload) +
             ")}catch(e){console.error(e)}\n";
    }
    std::string& script = scripts[window.get()];
    script += call;
    if (script.size() > kMaxScriptBytes) {
      // Sends this window's script alone and leaves an empty string in the map, which the later
      // flush skips. The size is checked after appending: with 500 KiB waiting, a 20 KiB call
      // makes 520 KiB, and all of it goes out now.
      std::map<AppWindow*, std::string> one{{window.get(), std::exchange(script, {})}};
      flush_deliveries(one);
    }
  }
}

void HostCore::flush_deliveries(std::map<AppWindow*, std::string>& scripts) {
  for (auto& [window, calls] : scripts) {
    if (calls.empty()) continue;
    // A page without a usable __quarnHost returns at once, and the events in this script are
    // dropped for it.
    window->run_script("(function(h){if(!h||typeof h.deliver!=='function')return;\n" + calls +
                       "})(window.__quarnHost);");
    calls.clear();
  }
  scripts.clear();
}

}  // namespace quarn::host::gtk
