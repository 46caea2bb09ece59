#include "host/host_core.h"

#include <utility>

#include "base/diagnostic_logger.h"
#include "bridge/events.h"
#include "host/document_boundary.h"
#include "host/event_script.h"
#include "host/origin_policy.h"
#include "host/page_transport.h"
#include "host/wire_message.h"

namespace quarn::host {
namespace {

// Events are handed to a page in scripts of at most this size, so one flood of events
// never builds one huge script and a page runs each script in a few tens of milliseconds.
constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

}  // namespace

HostCore::HostCore(HostConfig config, Dispatcher& dispatcher, Engine& engine, Notifier& notifier)
    : config_(std::move(config)),
      dispatcher_(dispatcher),
      engine_(engine),
      notifier_(notifier),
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
  // Services made before the windows emit through the dispatcher's relay (dropped after close()).
  dispatcher_.application_emitter()->connect(emitter_);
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

WindowDescription HostCore::window_template(std::string label) const {
  WindowDescription description = config_.windows.front();
  description.label = std::move(label);
  description.min_width = description.min_height = 0;
  return description;
}

void HostCore::close_soon(WindowId window) {
  engine_.post([weak = weak_from_this(), window] {
    auto core = weak.lock();
    if (core && core->windows_.find(window)) core->engine_.close(window);
  });
}

void HostCore::page_envelope(WindowId window, std::string_view page_uri, std::string_view message) {
  std::optional<PageEnvelope> envelope = read_page_envelope(message);
  WindowEntry* entry = windows_.find(window);
  if (!envelope || !entry) {
    log(LogLevel::Warn, "host", "a page message without its document and id is dropped");
    return;
  }
  switch (entry->boundary.message(envelope->document)) {
    case DocumentBoundary::Message::Stale:
      log(LogLevel::Debug, "host", "a message of a replaced document of window " + entry->label + " is dropped");
      return;
    case DocumentBoundary::Message::Replaces:
      forget_document(*entry);
      break;
    case DocumentBoundary::Message::Current:
      break;
  }
  page_message(Asker{window, entry->document, envelope->id}, page_uri, envelope->text);
}

void HostCore::page_message(const Asker& asker, std::string_view page_uri, std::string_view text) {
  if (!is_application_uri(page_uri, origin_)) {
    log(LogLevel::Warn, "host",
        "bridge refused to the page " + (page_uri.empty() ? std::string("(none)") : std::string(page_uri)));
    answer(asker, CommandResult::failure("the bridge is not available to this page"));
    return;
  }
  WireMessage message = read_wire_message(text);
  if (auto* refused = std::get_if<RefusedMessage>(&message)) {
    answer(asker, CommandResult::failure(refused->error));
  } else if (auto* host = std::get_if<HostMessage>(&message)) {
    HostCall call(*this, asker, host->op, host->args);
    operations_.run(call);
  } else {
    auto& invoke = std::get<InvokeMessage>(message);
    dispatch_invocation(asker, invoke.cmd, std::move(invoke.args));
  }
}

void HostCore::dispatch_invocation(const Asker& asker, const std::string& cmd, Json args) {
  std::uint64_t id = hold_answer(asker);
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
  WindowEntry* entry = windows_.find(window);
  if (entry && entry->boundary.engine_reported()) forget_document(*entry);
}

void HostCore::forget_document(WindowEntry& window) {
  // What was meant for the document that is gone, its script and the answers it waits
  // for are forgotten.
  std::erase_if(pending_, [&window](const auto& item) {
    return item.second.window == window.id && item.second.document == window.document;
  });
  window.listens.clear();
  window.unsent.clear();
  window.script_running = false;
  ++window.document;
}

void HostCore::window_closed(WindowId window) {
  WindowEntry* entry = windows_.find(window);
  if (!entry) return;
  log(LogLevel::Debug, "host", "window " + entry->label + " closed");
  std::erase_if(pending_, [window](const auto& item) { return item.second.window == window; });
  windows_.remove(window);
  if (windows_.empty()) engine_.quit();
}

std::uint64_t HostCore::hold_answer(const Asker& asker) {
  std::uint64_t id = next_reply_id_++;
  pending_.emplace(id, asker);
  return id;
}

void HostCore::complete(std::uint64_t id, const CommandResult& result) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;  // its window has closed, or its document is gone
  Asker asker = found->second;
  pending_.erase(found);
  answer(asker, result);
}

// An answer joins the last unsent script of its window, after the events in it, and
// leaves from a later turn of the event loop.
void HostCore::answer(const Asker& asker, const CommandResult& result) {
  WindowEntry* entry = windows_.find(asker.window);
  if (!entry || entry->document != asker.document) return;  // the page that asked is gone
  std::deque<UnsentScript>& unsent = entry->unsent;
  if (unsent.empty()) unsent.emplace_back();
  unsent.back().envelopes.push_back(answer_envelope(asker.message, result));
  send_soon();
}

bool HostCore::owes_answer(WindowId window, std::uint64_t message) const {
  const WindowEntry* entry = windows_.find(window);
  if (!entry) return false;
  for (const auto& [id, asker] : pending_) {
    if (asker.window == window && asker.message == message) return true;
  }
  for (const UnsentScript& script : entry->unsent) {
    for (const Json& envelope : script.envelopes) {
      if (envelope.at("id") == message) return true;
    }
  }
  return false;
}

void HostCore::send_event(const std::string& name, Json payload, std::optional<std::string> target) {
  outbox_->post(OutgoingEvent{name, std::move(payload), std::move(target)});
}

// A page gets one script of events at a time: the next is handed over once the page has
// run the last and drawn a frame, with everything that arrived meanwhile (up to the size
// of a script). A page that ran the scripts of a flood back to back would not draw for
// seconds. An answer reaches its page after the events that came before it.
void HostCore::drain_outbox() {
  for (Outgoing& item : outbox_->take()) {
    if (auto* event = std::get_if<OutgoingEvent>(&item)) {
      queue_delivery(*event);
    } else {
      const OutgoingReply& reply = std::get<OutgoingReply>(item);
      complete(reply.id, reply.result);
    }
  }
  for (WindowEntry& window : windows_.all()) send_next_script(window);
}

void HostCore::queue_delivery(const OutgoingEvent& event) {
  std::string entry;
  for (WindowEntry& window : windows_.all()) {
    if (event.target && window.label != *event.target) continue;
    if (!window.listening(event.name)) continue;
    if (entry.empty()) entry = event_delivery_entry(event.name, event.payload);
    std::deque<UnsentScript>& unsent = window.unsent;
    // An event after an answer goes in a script of its own: a script hands its events to
    // the page before its answers.
    if (unsent.empty() || !unsent.back().envelopes.empty() ||
        unsent.back().entries.size() + entry.size() >= kMaxScriptBytes) {
      unsent.emplace_back();
    } else {
      unsent.back().entries += ',';
    }
    unsent.back().entries += entry;
  }
}

// Answers given inside a page message or a dialog's end leave from a later turn of the
// event loop, together.
void HostCore::send_soon() {
  if (std::exchange(send_scheduled_, true)) return;
  engine_.post([weak = weak_from_this()] {
    auto core = weak.lock();
    if (!core) return;
    core->send_scheduled_ = false;
    for (WindowEntry& window : core->windows_.all()) core->send_next_script(window);
  });
}

void HostCore::send_next_script(WindowEntry& window) {
  if (window.script_running || window.unsent.empty()) return;
  UnsentScript next = std::move(window.unsent.front());
  window.unsent.pop_front();
  std::string envelopes;
  for (const Json& envelope : next.envelopes) {
    if (!envelopes.empty()) envelopes += ',';
    envelopes += script_string_entry(envelope);
  }
  hand_over(window, event_delivery_script(next.entries, envelopes));
}

void HostCore::hand_over(WindowEntry& window, const std::string& script) {
  window.script_running = true;
  engine_.run_script(window.id, script, [weak = weak_from_this(), id = window.id, document = window.document] {
    if (auto core = weak.lock()) core->script_finished(id, document);
  });
}

void HostCore::script_finished(WindowId window, unsigned document) {
  WindowEntry* entry = windows_.find(window);
  if (!entry || entry->document != document) return;
  entry->script_running = false;
  send_next_script(*entry);
}

}  // namespace quarn::host
