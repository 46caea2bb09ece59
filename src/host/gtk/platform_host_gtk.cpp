// The Linux build's window host parts: the GTK engine and GNotification. Compiled into
// each executable, so that only the automation build (QUARN_AUTOMATION_SUPPORT,
// quarn-gui-e2e) links WebDriver support and the automation wrapper.
#include <memory>

#include "host/gtk/engine_gtk.h"
#include "host/gtk/notifications_gtk.h"
#include "host/platform_host.h"
#ifdef QUARN_AUTOMATION_SUPPORT
#include "host/gtk/automation_gtk.h"
#endif

namespace quarn::host {

PlatformHost make_platform_host(const HostConfig& config) {
  PlatformHost platform;
  auto engine = std::make_unique<gtk::GtkEngine>();
#ifdef QUARN_AUTOMATION_SUPPORT
  platform.enable_automation = [gtk_engine = engine.get()](AutomationEngine& automation) {
    gtk::enable_automation(*gtk_engine, automation);
  };
#endif
  platform.engine = std::move(engine);
  platform.notifier = std::make_unique<gtk::DesktopNotifications>(config.identifier);
  return platform;
}

}  // namespace quarn::host
