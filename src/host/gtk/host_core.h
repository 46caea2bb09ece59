#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "host/asset_catalog.h"
#include "host/gtk/script_reply.h"
#include "host/outbox.h"
#include "host/window_host.h"

namespace quarn::host::gtk {

class AppWindow;

// Everything the GTK window host shares between its windows: the web context, the window
// registry, the answers still pending and the outbox from the worker threads. Main thread
// only, except the outbox.
class HostCore : public std::enable_shared_from_this<HostCore> {
 public:
  HostCore(HostConfig config, Dispatcher& dispatcher);
  ~HostCore();
  HostCore(const HostCore&) = delete;
  HostCore& operator=(const HostCore&) = delete;

  bool start(std::string& error);
  void run_event_loop();

  WebKitWebContext* web_context() const { return context_; }
  GdkPixbuf* window_icon() const { return icon_; }
  bool automation() const { return config_.automation; }
  const std::string& origin() const { return origin_; }
  const HostConfig& config() const { return config_; }

  // Windows. create_window answers "" or the error text.
  std::string create_window(const WindowDescription& description, AppWindow** created = nullptr);
  AppWindow* find_window(const std::string& label) const;
  AppWindow* main_window() const;
  void window_destroyed(AppWindow* window);
  // Closes a window from the next main-loop turn, outside the signal that asked for it.
  void close_soon(const AppWindow& window);

  // Refuses every navigation away from the application's documents.
  void guard_navigation(WebKitWebView* view);

  // A message posted by a page of `window`.
  void handle_message(AppWindow& window, JSCValue* value, WebKitScriptMessageReply* reply);

  // Holds an answer until complete() is called for its id; dropped if `window` closes first.
  std::uint64_t hold_reply(ScriptReply reply, const AppWindow& window);
  void complete(std::uint64_t id, const CommandResult& result);

  // Sends an event the same way as the backend's emissions (in order, through the outbox).
  void send_event(const std::string& name, Json payload, std::optional<std::string> target);

 private:
  struct PendingReply {
    ScriptReply reply;
    std::uint64_t window_id;
  };

  void drain_outbox();
  void queue_delivery(const OutgoingEvent& event, std::map<AppWindow*, std::string>& scripts);
  void flush_deliveries(std::map<AppWindow*, std::string>& scripts);

  HostConfig config_;
  Dispatcher& dispatcher_;
  std::string origin_;
  AssetCatalog catalog_;
  WebKitWebContext* context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::vector<std::unique_ptr<AppWindow>> windows_;  // in creation order
  std::uint64_t next_window_id_ = 1;
  std::map<std::uint64_t, PendingReply> pending_;
  std::uint64_t next_reply_id_ = 1;
  std::shared_ptr<Outbox> outbox_;
  std::shared_ptr<OutboxEmitter> emitter_;
  bool automation_view_handed_out_ = false;
  int automation_windows_ = 0;

  friend class AutomationSupport;
};

}  // namespace quarn::host::gtk
