/*
 * Connects WebDriver sessions to the application's windows through the HostCore. Once automation
 * is allowed, the start of a session names the application and hooks up its requests for views;
 * each request is then answered with the main window's view or with that of a newly created
 * window.
 */
#include "host/gtk/automation.h"

#include <string>

#include "host/diagnostic_logger.h"
#include "host/gtk/app_window.h"
#include "host/gtk/host_core.h"

namespace quarn::host::gtk {

class AutomationSupport {
 public:
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto& core = *static_cast<HostCore*>(data);
    if (!core.automation_view_handed_out_) {
      // The flag is set only once a main window is found, so a request made before that leaves it
      // available for a later one.
      if (AppWindow* main = core.main_window()) {
        core.automation_view_handed_out_ = true;
        return main->view();
      }
    }
    // New windows copy the first configured window, so the configuration must hold at least one.
    // The counter rises before use, giving "automation-1" first, and the minimum size is dropped.
    WindowDescription description = core.config().windows.front();
    description.label = "automation-" + std::to_string(++core.automation_windows_);
    description.min_width = description.min_height = 0;
    AppWindow* created = nullptr;
    // A non-empty result means that creation failed, and the session then gets no view.
    if (!core.create_window(description, &created).empty()) return nullptr;
    return created->view();
  }

  static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto& core = *static_cast<HostCore*>(data);
    log(LogLevel::Info, "host", std::string("automation session ") + webkit_automation_session_get_id(session));
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, core.config().product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
  }
};

void enable_automation(HostCore& core) {
  webkit_web_context_set_automation_allowed(core.web_context(), TRUE);
  g_signal_connect(core.web_context(), "automation-started", G_CALLBACK(AutomationSupport::on_started), &core);
}

}  // namespace quarn::host::gtk
