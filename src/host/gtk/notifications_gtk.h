#pragma once

#include <gio/gio.h>

#include <string>

#include "host/notifier.h"

namespace quarn::host::gtk {

// Desktop notifications as GNotification, sent through a GApplication under the
// application's identifier, so the desktop links them to the application's entry. The
// GApplication is registered on the first notification (never unique: a second start of
// the application stays a separate process), so a run that shows none touches no bus.
class DesktopNotifications final : public Notifier {
 public:
  explicit DesktopNotifications(std::string application_id) : application_id_(std::move(application_id)) {}
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void show(const Notification& notification) override;

 private:
  bool registered();

  std::string application_id_;
  GApplication* application_ = nullptr;
  bool failed_ = false;
};

}  // namespace quarn::host::gtk
