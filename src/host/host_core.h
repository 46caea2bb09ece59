#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/dispatcher.h"
#include "host/asset_catalog.h"
#include "host/host_call.h"
#include "host/host_config.h"
#include "host/host_engine.h"
#include "host/host_operations.h"
#include "host/notifier.h"
#include "host/outbox.h"
#include "host/window_registry.h"

namespace quarn::host {

// Everything the window host does that does not depend on the web-view engine: the
// windows by label with their listens, the answers still pending, events from any thread
// fanned out to the listening pages in order, the host operations, the bridge to the
// dispatcher, the origin and the embedded documents. It tells its Engine what to do and
// hears back from it; the engine sees only the EngineHost part. UI thread only, except
// what the outbox carries.
class HostCore final : public EngineHost, public std::enable_shared_from_this<HostCore> {
 public:
  HostCore(HostConfig config, Dispatcher& dispatcher, Engine& engine, Notifier& notifier);
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  // Starts the engine and opens the configured windows; a failure when the host cannot
  // start.
  Status start();
  // Runs the event loop until the last window has closed.
  void run();

  const HostConfig& config() const override { return config_; }
  const AssetCatalog& assets() const override { return catalog_; }
  const std::string& origin() const override { return origin_; }
  Engine& engine() { return engine_; }
  Notifier& notifier() { return notifier_; }
  HostOperations& operations() { return operations_; }

  // ---- Reported by the engine (EngineHost) ----
  void page_envelope(WindowId window, std::string_view page_uri, std::string_view message) override;
  bool close_requested(WindowId window) override;
  void document_changed(WindowId window) override;
  void window_closed(WindowId window) override;

  // ---- Windows ----
  // Opens a window; its id, or why not (empty or existing label, an address outside the
  // application).
  Result<WindowId> create_window(const WindowDescription& description);
  // A new window `label` as the main window is, but with no minimum size: what the page
  // and WebDriver sessions change from.
  WindowDescription window_template(std::string label) const;
  WindowEntry* find_window(std::string_view label) { return windows_.find(label); }
  WindowEntry* find_window(WindowId id) { return windows_.find(id); }
  // Closes a window from a later turn of the event loop, outside whatever asked for it.
  void close_soon(WindowId window);

  // ---- Answers and events ----
  // Answers `asker` in the next delivery script of its window, after the events before
  // it; dropped when its document is gone.
  void answer(const Asker& asker, const CommandResult& result);
  // Keeps the answer to `asker` for complete(id); dropped if its window closes first.
  std::uint64_t hold_answer(const Asker& asker);
  void complete(std::uint64_t id, const CommandResult& result);
  // Whether the page's message `message` in `window` still has an answer coming: held,
  // or in a delivery script not yet handed to the page.
  bool owes_answer(WindowId window, std::uint64_t message) const;
  // An event to every listening window, or only to `target`; in order with the backend's
  // emissions and answers.
  void send_event(const std::string& name, Json payload, std::optional<std::string> target);

 private:
  void page_message(const Asker& asker, std::string_view page_uri, std::string_view text);
  void dispatch_invocation(const Asker& asker, const std::string& cmd, Json args);
  // The window's document is replaced: what it listened for and was owed is forgotten.
  void forget_document(WindowEntry& window);
  void drain_outbox();
  void queue_delivery(const OutgoingEvent& event);
  void send_next_script(WindowEntry& window);
  void hand_over(WindowEntry& window, const std::string& script);
  void send_soon();
  void script_finished(WindowId window, unsigned document);

  HostConfig config_;
  Dispatcher& dispatcher_;
  Engine& engine_;
  Notifier& notifier_;
  std::string origin_;
  AssetCatalog catalog_;
  HostOperations operations_;
  WindowRegistry windows_;
  std::map<std::uint64_t, Asker> pending_;
  std::uint64_t next_reply_id_ = 1;
  bool send_scheduled_ = false;
  std::shared_ptr<Outbox> outbox_;
  std::shared_ptr<OutboxEmitter> emitter_;
};

}  // namespace quarn::host
