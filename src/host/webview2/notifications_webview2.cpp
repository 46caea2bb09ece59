/*
 * Takes notifications on the caller's thread and shows them as tray balloons from a worker thread
 * that starts with the first one. show() queues an entry and posts a message; the worker's loop
 * drains the queue, adds the icon when it is not in place and tries a refused balloon once more.
 * lock_ guards the queue and the owner window's handle and ready flag, while added_ and failing_
 * are touched by the worker alone. Destruction waits until the window's creation is settled,
 * closes it and joins the thread.
 */
#include "host/webview2/notifications_webview2.h"

#include <cwchar>

#include "base/diagnostic_logger.h"
#include "host/webview2/application_icon_webview2.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {
namespace {

constexpr UINT kIconId = 1;
// Sent by the shell for mouse events on the icon. owner_procedure has no case for it, so it ends
// in DefWindowProcW.
constexpr UINT kTrayMessage = WM_APP + 2;
constexpr UINT kShowMessage = WM_APP + 3;
constexpr const wchar_t* kOwnerClass = L"QuarnTrayIcon";

// Copies `text` into a fixed field, cut to fit.
template <std::size_t N>
void put(wchar_t (&field)[N], const std::wstring& text) {
  std::wcsncpy(field, text.c_str(), N - 1);
  // wcsncpy writes no terminator when the text fills all N - 1 places. A field of 64 thus keeps at
  // most 63 characters.
  field[N - 1] = L'\0';
}

}  // namespace

TrayNotifications::TrayNotifications(const std::string& tip, ShellNotify shell)
    : shell_(std::move(shell)),
      icon_(application_icon()),
      tip_(platform::to_wide(tip)),
      taskbar_created_(RegisterWindowMessageW(L"TaskbarCreated")) {
  if (!icon_) icon_ = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

TrayNotifications::~TrayNotifications() {
  // The thread starts with the first notification, so without one there is no window or icon to
  // remove.
  if (!thread_.joinable()) return;
  HWND owner;
  {
    std::unique_lock lock(lock_);
    // Without this wait the handle could still be null here: no WM_CLOSE would be posted, and
    // join() would wait forever on a loop that starts just afterwards.
    owner_ready_.wait(lock, [this] { return owner_made_; });
    owner = owner_;
  }
  if (owner) PostMessageW(owner, WM_CLOSE, 0, 0);
  thread_.join();
}

void TrayNotifications::show(const Notification& notification) {
  std::unique_lock lock(lock_);
  queue_.push_back(notification);
  if (!thread_.joinable()) {
    // The icon's thread and owner: made at the first notification.
    thread_ = std::thread([this] { run(); });
    return;  // the thread shows what is queued once its window exists
  }
  // While owner_ is still null the entry just stays queued, and run() drains the queue once the
  // window is made.
  if (owner_) PostMessageW(owner_, kShowMessage, 0, 0);
}

void TrayNotifications::run() {
  WNDCLASSEXW owner_class{};
  owner_class.cbSize = sizeof owner_class;
  owner_class.lpfnWndProc = owner_procedure;
  owner_class.hInstance = GetModuleHandleW(nullptr);
  owner_class.lpszClassName = kOwnerClass;
  RegisterClassExW(&owner_class);
  // Top-level but never shown: TaskbarCreated is broadcast to top-level windows only.
  HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                               GetModuleHandleW(nullptr), this);
  {
    std::lock_guard lock(lock_);
    owner_ = owner;
    // Set even when the window could not be made, or the destructor would wait without end.
    owner_made_ = true;
  }
  owner_ready_.notify_all();
  if (!owner) {
    log(LogLevel::Warn, "host", "desktop notifications are off: no window for the tray icon");
    return;
  }
  // Entries queued before owner_ was set had no message posted for them, so they are picked up
  // here.
  show_queued();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CALLBACK TrayNotifications::owner_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The first message to carry the `this` given to CreateWindowExW. Messages that come earlier
  // find no object and get the default handling.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<TrayNotifications*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wparam, lparam);
  if (message == kShowMessage) {
    self->show_queued();
    return 0;
  }
  // A failed registration leaves 0, which is also WM_NULL; the second test keeps that message from
  // adding the icon again.
  if (message == self->taskbar_created_ && self->taskbar_created_ != 0) {
    // Explorer started again with an empty notification area: the icon goes back in.
    self->added_ = false;
    self->add_icon();
    return 0;
  }
  // Reached from WM_CLOSE, which DefWindowProcW answers by destroying the window. The icon is
  // deleted while its window handle is still valid, and the quit message then ends the loop in
  // run().
  if (message == WM_DESTROY) {
    if (self->added_) {
      NOTIFYICONDATAW data{};
      data.cbSize = sizeof data;
      data.hWnd = window;
      data.uID = kIconId;
      self->shell_(NIM_DELETE, &data);
    }
    {
      std::lock_guard lock(self->lock_);
      self->owner_ = nullptr;
    }
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void TrayNotifications::show_queued() {
  for (;;) {
    Notification next;
    {
      // Held only to take one entry, not during the shell call, so a slow shell does not block
      // show().
      std::lock_guard lock(lock_);
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    if (show_balloon(next)) continue;
    // The icon may have gone with an Explorer that ended: add it again, once.
    added_ = false;
    // The result is ignored: a second refusal drops this notification and the loop goes on to the
    // next.
    show_balloon(next);
  }
}

bool TrayNotifications::add_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  {
    std::lock_guard lock(lock_);
    data.hWnd = owner_;
  }
  data.uID = kIconId;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = icon_;
  put(data.szTip, tip_);
  if (!shell_(NIM_ADD, &data)) {
    // Already there (an Explorer that kept it): take it as it is.
    if (shell_(NIM_MODIFY, &data)) {
      added_ = true;
      return true;
    }
    refused("the tray icon");
    return false;
  }
  added_ = true;
  return true;
}

bool TrayNotifications::show_balloon(const Notification& notification) {
  if (!added_ && !add_icon()) return false;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  {
    std::lock_guard lock(lock_);
    data.hWnd = owner_;
  }
  data.uID = kIconId;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  put(data.szInfoTitle, platform::to_wide(notification.title));
  put(data.szInfo, platform::to_wide(notification.body));
  if (!shell_(NIM_MODIFY, &data)) {
    refused("a notification");
    return false;
  }
  if (failing_) log(LogLevel::Info, "host", "desktop notifications are shown again");
  failing_ = false;
  return true;
}

// failing_ stays set until a balloon succeeds, so when both tries at one notification are refused
// only the first is logged.
void TrayNotifications::refused(const char* what) {
  if (failing_) return;
  failing_ = true;
  log(LogLevel::Warn, "host",
      std::string("the shell refused ") + what + ": notifications are tried again with the next one");
}

}  // namespace quarn::host::webview2
