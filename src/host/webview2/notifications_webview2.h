#pragma once

#include <string>

#include "host/notifier.h"
#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// Desktop notifications as balloons of a tray icon (Shell_NotifyIcon) with the
// application's icon, owned by a message-only window of its own. Where the shell has no
// notification area, the first failure is logged once and notifications stay off; nothing
// else depends on them.
class TrayNotifications final : public Notifier {
 public:
  explicit TrayNotifications(const std::string& tip);
  ~TrayNotifications() override;
  TrayNotifications(const TrayNotifications&) = delete;
  TrayNotifications& operator=(const TrayNotifications&) = delete;

  void show(const Notification& notification) override;

 private:
  HWND owner_ = nullptr;
  HICON icon_;
  std::wstring tip_;
  bool added_ = false;
  bool off_ = false;
};

}  // namespace quarn::host::webview2
