#include "host/host_core.h"

#include <utility>

#include "bridge/events.h"
#include "host/diagnostic_logger.h"
#include "host/event_script.h"
#include "host/origin_policy.h"
#include "host/wire_message.h"

namespace quarn::host {
namespace {

// Scripts larger than this are sent in pieces, so one flood of events cannot build an
// unbounded string.
constexpr std::size_t kMaxScriptBytes = 512 * 1024;

}  // namespace

HostCore::HostCore(HostConfig config, Dispatcher& dispatcher, Engine& engine)
    : config_(std::move(config)),
      dispatcher_(dispatcher),
      engine_(engine),
      origin_(config_.dev_server ? kDevServerOrigin : kEmbeddedOrigin),
      catalog_(config_.assets, write_to_standard_error) {}

HostCore::~HostCore() {
  if (outbox_) outbox_->close();
  pending_.clear();
}

Status HostCore::start() {
  if (config_.windows.empty()) return fail("no window is configured");
  std::weak_ptr<HostCore> weak = weak_from_this();
  outbox_ = std::make_shared<Outbox>([this, weak] {
    // Always a later turn of the event loop, never inline, so a post from the UI thread
    // cannot re-enter whatever posted it.
    engine_.post([weak] {
      if (auto core = weak.lock()) core->drain_outbox();
    });
  });
  emitter_ = std::make_shared<OutboxEmitter>(outbox_);
  if (Status started = engine_.start(*this); !started) return started;

  for (const WindowDescription& description : config_.windows) {
    if (auto created = create_window(description); !created) return fail(created.error());
  }
  log(LogLevel::Info, "host", "serving " + std::to_string(catalog_.size()) + " documents from " + origin_);
  return {};
}

void HostCore::run() {
  if (!windows_.empty()) engine_.run();
  outbox_->close();
}

Result<WindowId> HostCore::create_window(const WindowDescription& description) {
  if (description.label.empty()) return fail("window.create: the label must not be empty");
  if (windows_.find(description.label)) return fail("a window with label " + description.label + " already exists");
  auto uri = resolve_window_url(description.url, origin_);
  if (!uri) return fail(uri.error());
  WindowId id = windows_.add(description.label).id;
  engine_.create_view(id, description, *uri);
  log(LogLevel::Debug, "host", "window " + description.label + " opened at " + *uri);
  return id;
}

void HostCore::close_soon(WindowId window) {
  engine_.post([weak = weak_from_this(), window] {
    auto core = weak.lock();
    if (core && core->windows_.find(window)) core->engine_.close(window);
  });
}

void HostCore::page_message(WindowId window, std::string_view page_uri, std::string_view text,
                            std::unique_ptr<PageReply> reply) {
  if (!is_application_uri(page_uri, origin_)) {
    log(LogLevel::Warn, "host",
        "bridge refused to the page " + (page_uri.empty() ? std::string("(none)") : std::string(page_uri)));
    reply->reject("the bridge is not available to this page");
    return;
  }
  WireMessage message = read_wire_message(text);
  if (auto* refused = std::get_if<RefusedMessage>(&message)) {
    reply->reject(refused->error);
  } else if (auto* host = std::get_if<HostMessage>(&message)) {
    HostCall call(*this, window, host->op, host->args, std::move(reply));
    operations_.run(call);
  } else {
    auto& invoke = std::get<InvokeMessage>(message);
    dispatch_invocation(window, std::move(invoke.cmd), std::move(invoke.args), std::move(reply));
  }
}

void HostCore::dispatch_invocation(WindowId window, std::string cmd, Json args, std::unique_ptr<PageReply> reply) {
  std::uint64_t id = hold_reply(std::move(reply), window);
  std::weak_ptr<Outbox> outbox = outbox_;
  dispatcher_.dispatch(cmd, std::move(args), emitter_, [outbox, id](CommandResult result) {
    if (auto target = outbox.lock()) target->post(OutgoingReply{id, std::move(result)});
  });
}

bool HostCore::close_requested(WindowId window) {
  WindowEntry* entry = windows_.find(window);
  if (!entry || !entry->listening(events::kCloseRequested)) return false;  // nobody holds it back: close
  log(LogLevel::Debug, "host", "close request of window " + entry->label + " reported to the interface");
  send_event(events::kCloseRequested, nullptr, entry->label);
  return true;
}

void HostCore::document_changed(WindowId window) {
  if (WindowEntry* entry = windows_.find(window)) entry->listens.clear();
}

void HostCore::window_closed(WindowId window) {
  WindowEntry* entry = windows_.find(window);
  if (!entry) return;
  log(LogLevel::Debug, "host", "window " + entry->label + " closed");
  std::erase_if(pending_, [window](const auto& item) { return item.second.window == window; });
  windows_.remove(window);
  if (windows_.empty()) engine_.quit();
}

std::uint64_t HostCore::hold_reply(std::unique_ptr<PageReply> reply, WindowId window) {
  std::uint64_t id = next_reply_id_++;
  pending_.emplace(id, PendingReply{std::move(reply), window});
  return id;
}

void HostCore::complete(std::uint64_t id, const CommandResult& result) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;  // its window has closed
  std::unique_ptr<PageReply> reply = std::move(found->second.reply);
  pending_.erase(found);
  answer_page(*reply, result);
}

void HostCore::send_event(const std::string& name, Json payload, std::optional<std::string> target) {
  outbox_->post(OutgoingEvent{name, std::move(payload), std::move(target)});
}

void HostCore::drain_outbox() {
  std::map<WindowId, std::string> scripts;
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

void HostCore::queue_delivery(const OutgoingEvent& event, std::map<WindowId, std::string>& scripts) {
  std::string call;
  for (const WindowEntry& window : windows_.all()) {
    if (event.target && window.label != *event.target) continue;
    if (!window.listening(event.name)) continue;
    if (call.empty()) call = event_delivery_call(event.name, event.payload);
    std::string& script = scripts[window.id];
    script += call;
    if (script.size() > kMaxScriptBytes)
      engine_.evaluate_script(window.id, event_delivery_script(std::exchange(script, {})));
  }
}

void HostCore::flush_deliveries(std::map<WindowId, std::string>& scripts) {
  for (auto& [window, calls] : scripts) {
    if (!calls.empty()) engine_.evaluate_script(window, event_delivery_script(calls));
  }
  scripts.clear();
}

}  // namespace quarn::host
