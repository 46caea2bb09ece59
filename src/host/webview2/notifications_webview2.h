#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "host/notifier.h"
#include "host/webview2/webview2_sdk.h"

#include <shellapi.h>

namespace quarn::host::webview2 {

// Shell_NotifyIconW, or the tests' stand-in for the shell.
using ShellNotify = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;

// Desktop notifications as balloons of a tray icon (Shell_NotifyIcon) with the
// application's icon. The shell is called from a thread of its own, never the UI thread
// (a call may wait seconds for a busy Explorer), whose hidden top-level window owns the
// icon: top-level, so that the shell's TaskbarCreated (Explorer started again) reaches it
// and the icon is added again. A refused call is logged once and tried again with the
// next notification; nothing else depends on them.
class TrayNotifications final : public Notifier {
 public:
  explicit TrayNotifications(const std::string& tip, ShellNotify shell = Shell_NotifyIconW);
  ~TrayNotifications() override;
  TrayNotifications(const TrayNotifications&) = delete;
  TrayNotifications& operator=(const TrayNotifications&) = delete;

  // Queues the balloon and returns.
  void show(const Notification& notification) override;

 private:
  static LRESULT CALLBACK owner_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run();
  void show_queued();
  bool add_icon();
  bool show_balloon(const Notification& notification);
  void refused(const char* what);

  ShellNotify shell_;
  HICON icon_;
  std::wstring tip_;
  UINT taskbar_created_;

  std::mutex lock_;
  std::deque<Notification> queue_;
  HWND owner_ = nullptr;  // made by the thread
  bool owner_made_ = false;
  std::condition_variable owner_ready_;
  std::thread thread_;

  // The thread's own.
  bool added_ = false;
  bool failing_ = false;  // logged since the last success
};

}  // namespace quarn::host::webview2
