#include "host/gtk/automation_gtk.h"

#include <string>

#include "host/diagnostic_logger.h"
#include "host/gtk/engine_gtk.h"
#include "host/host_core.h"

namespace quarn::host::gtk {
namespace {

struct Automation {
  GtkEngine& engine;
  HostCore& core;
  bool main_view_handed_out = false;
  int windows_created = 0;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto& automation = *static_cast<Automation*>(data);
  HostCore& core = automation.core;
  WindowDescription description = core.config().windows.front();
  if (!automation.main_view_handed_out) {
    if (WindowEntry* main = core.find_window(description.label)) {
      automation.main_view_handed_out = true;
      return automation.engine.view(main->id);
    }
  }
  description.label = "automation-" + std::to_string(++automation.windows_created);
  description.min_width = description.min_height = 0;
  auto created = core.create_window(description);
  return created ? automation.engine.view(*created) : nullptr;
}

void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto& automation = *static_cast<Automation*>(data);
  log(LogLevel::Info, "host", std::string("automation session ") + webkit_automation_session_get_id(session));
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, automation.core.config().product_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void enable_automation(GtkEngine& engine, HostCore& core) {
  webkit_web_context_set_automation_allowed(engine.web_context(), TRUE);
  // Lives as long as the web context, which ends with the process.
  g_signal_connect_data(
      engine.web_context(), "automation-started", G_CALLBACK(on_started), new Automation{engine, core},
      [](gpointer data, GClosure*) { delete static_cast<Automation*>(data); }, GConnectFlags(0));
}

}  // namespace quarn::host::gtk
