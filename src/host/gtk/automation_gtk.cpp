#include "host/gtk/automation_gtk.h"

#include <string>

#include "host/automation_engine.h"
#include "base/diagnostic_logger.h"
#include "host/gtk/engine_gtk.h"

namespace quarn::host::gtk {
namespace {

// Holds references only, so both engines must outlive the web context's signal handler.
struct Automation {
  GtkEngine& engine;
  AutomationEngine& windows;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto& automation = *static_cast<Automation*>(data);
  std::optional<WindowId> window = automation.windows.window_for_session();
  // Without a window the session gets a null view.
  return window ? automation.engine.view(*window) : nullptr;
}

void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& automation = *static_cast<Automation*>(data);
  log(LogLevel::Info, "host", std::string("automation session ") + webkit_automation_session_get_id(session));
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, automation.engine.host().config().product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session borrows the same Automation object; it is owned by the "automation-started"
  // handler, whose closure deletes it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void enable_automation(GtkEngine& engine, AutomationEngine& automation) {
  // WebKit starts no automation session for a context unless this is allowed.
  webkit_web_context_set_automation_allowed(engine.web_context(), TRUE);
  // Lives as long as the web context, which ends with the process.
  g_signal_connect_data(
      engine.web_context(), "automation-started", G_CALLBACK(on_started), new Automation{engine, automation},
      [](gpointer data, GClosure*) { delete static_cast<Automation*>(data); }, GConnectFlags(0));
}

}  // namespace quarn::host::gtk
