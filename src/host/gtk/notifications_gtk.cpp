#include "host/gtk/notifications_gtk.h"

#include "base/diagnostic_logger.h"

namespace quarn::host::gtk {

DesktopNotifications::~DesktopNotifications() {
  if (application_) g_object_unref(application_);
}

bool DesktopNotifications::registered() {
  if (application_ || failed_) return application_ != nullptr;
  // g_application_new does not accept a malformed identifier, so it is checked first.
  if (!g_application_id_is_valid(application_id_.c_str())) {
    log(LogLevel::Warn, "host", "notifications are off: " + application_id_ + " is no application identifier");
    failed_ = true;
    return false;
  }
  GApplication* application = g_application_new(application_id_.c_str(), G_APPLICATION_NON_UNIQUE);
  GError* error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    log(LogLevel::Warn, "host", std::string("notifications are off: ") + (error ? error->message : "unknown error"));
    g_clear_error(&error);
    g_object_unref(application);
    failed_ = true;
    return false;
  }
  if (!g_application_get_dbus_connection(application)) {
    // Registered without a session bus: there is nobody to show a notification.
    log(LogLevel::Warn, "host", "notifications are off: no session bus");
    g_object_unref(application);
    failed_ = true;
    return false;
  }
  // Stored only after the checks have passed, so a set application_ means a bus connection was
  // found; the destructor drops this reference.
  application_ = application;
  return true;
}

void DesktopNotifications::show(const Notification& notification) {
  if (!registered()) return;
  GNotification* sent = g_notification_new(notification.title.c_str());
  if (!notification.body.empty()) g_notification_set_body(sent, notification.body.c_str());
  // Without a notification id, a new notification does not replace an earlier one.
  g_application_send_notification(application_, nullptr, sent);
  g_object_unref(sent);
  log(LogLevel::Debug, "host", "notification shown: " + notification.title);
}

}  // namespace quarn::host::gtk
