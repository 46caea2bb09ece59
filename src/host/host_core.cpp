#include "host/host_core.h"

#include <utility>

#include "bridge/events.h"
#include "base/diagnostic_logger.h"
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

// The answer to a message from a one-way channel: an envelope {id, ok: <JSON text>} or
// {id, error} in the next delivery script of the page that asked, after the events that
// came before it. Dropped when that page is gone.
class EnvelopeReply final : public PageReply {
 public:
  EnvelopeReply(std::weak_ptr<HostCore> core, WindowId window, unsigned document, std::uint64_t id)
      : core_(std::move(core)), window_(window), document_(document), id_(id) {}

  void resolve(const std::string& json_text) override { send(Json{{"id", id_}, {"ok", json_text}}); }
  void reject(const std::string& error) override { send(Json{{"id", id_}, {"error", error}}); }

 private:
  void send(const Json& envelope) {
    if (std::exchange(answered_, true)) return;
    if (auto core = core_.lock()) core->queue_envelope(window_, document_, envelope);
  }

  std::weak_ptr<HostCore> core_;
  WindowId window_;
  unsigned document_;
  std::uint64_t id_;
  bool answered_ = false;
};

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
    dispatch_invocation(window, invoke.cmd, std::move(invoke.args), std::move(reply));
  }
}

void HostCore::page_envelope(WindowId window, std::string_view page_uri, std::string_view message) {
  std::optional<PageEnvelope> envelope = read_page_envelope(message);
  WindowEntry* entry = windows_.find(window);
  if (!envelope || !entry) {
    log(LogLevel::Warn, "host", "a page message without its id is dropped");
    return;
  }
  page_message(window, page_uri, envelope->text,
               std::make_unique<EnvelopeReply>(weak_from_this(), window, entry->document, envelope->id));
}

void HostCore::dispatch_invocation(WindowId window, const std::string& cmd, Json args,
                                   std::unique_ptr<PageReply> reply) {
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
  if (WindowEntry* entry = windows_.find(window)) {
    // What was meant for the document that is gone, and its script, are forgotten; its
    // answers are let go.
    entry->listens.clear();
    for (const UnsentScript& script : entry->unsent) {
      for (const OutgoingReply& answer : script.answers_after) complete(answer.id, answer.result);
    }
    entry->unsent.clear();
    entry->script_running = false;
    ++entry->document;
  }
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
  bool envelope = dynamic_cast<EnvelopeReply*>(reply.get()) != nullptr;
  pending_.emplace(id, PendingReply{std::move(reply), window, envelope});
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

// A page gets one script of events at a time: the next is handed over once the page has
// run the last and drawn a frame, with everything that arrived meanwhile (up to the size
// of a script). A page that ran the scripts of a flood back to back would not draw for
// seconds. An answer reaches its page after the events that came before it.
void HostCore::drain_outbox() {
  for (Outgoing& item : outbox_->take()) {
    if (auto* event = std::get_if<OutgoingEvent>(&item)) {
      queue_delivery(*event);
    } else {
      queue_answer(std::move(std::get<OutgoingReply>(item)));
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
    if (unsent.empty() || !unsent.back().answers_after.empty() || !unsent.back().envelopes.empty() ||
        unsent.back().entries.size() + entry.size() >= kMaxScriptBytes) {
      unsent.emplace_back();
    } else {
      unsent.back().entries += ',';
    }
    unsent.back().entries += entry;
  }
}

void HostCore::queue_answer(OutgoingReply reply) {
  auto pending = pending_.find(reply.id);
  WindowEntry* window = pending == pending_.end() ? nullptr : windows_.find(pending->second.window);
  // An envelope joins the last unsent script itself (complete() puts it there).
  if (window && !window->unsent.empty() && !pending->second.envelope) {
    window->unsent.back().answers_after.push_back(std::move(reply));
  } else {
    complete(reply.id, reply.result);
  }
}

void HostCore::queue_envelope(WindowId window, unsigned document, const Json& envelope) {
  WindowEntry* entry = windows_.find(window);
  if (!entry || entry->document != document) return;  // the page that asked is gone
  std::deque<UnsentScript>& unsent = entry->unsent;
  if (unsent.empty() || !unsent.back().answers_after.empty()) unsent.emplace_back();
  std::string& envelopes = unsent.back().envelopes;
  if (!envelopes.empty()) envelopes += ',';
  envelopes += script_string_entry(envelope);
  send_soon();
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
  hand_over(window, event_delivery_script(next.entries, next.envelopes));
  // The engine runs the script before it answers the page.
  for (const OutgoingReply& answer : next.answers_after) complete(answer.id, answer.result);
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
