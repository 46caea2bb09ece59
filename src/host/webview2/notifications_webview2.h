#pragma once

#include <string>

#include "host/host_engine.h"
#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// Desktop notifications as balloons of a tray icon (Shell_NotifyIcon), owned by the
// engine's message window. Where the shell has no notification area, the first failure
// is logged once and notifications stay off; nothing else depends on them.
class TrayNotifications {
 public:
  TrayNotifications(HWND owner, HICON icon, const std::string& tip);
  ~TrayNotifications();
  TrayNotifications(const TrayNotifications&) = delete;
  TrayNotifications& operator=(const TrayNotifications&) = delete;

  void show(const Notification& notification);
  // True for the tray icon's own messages, which need no answer.
  bool handles(UINT message) const;

 private:
  HWND owner_;
  HICON icon_;
  std::wstring tip_;
  bool added_ = false;
  bool off_ = false;
};

}  // namespace quarn::host::webview2
