#include "host/webview2/notifications_webview2.h"

#include <shellapi.h>

#include <cwchar>

#include "host/diagnostic_logger.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {
namespace {

constexpr UINT kIconId = 1;
constexpr UINT kTrayMessage = WM_APP + 2;

// Copies `text` into a fixed field, cut to fit.
template <std::size_t N>
void put(wchar_t (&field)[N], const std::wstring& text) {
  std::wcsncpy(field, text.c_str(), N - 1);
  field[N - 1] = L'\0';
}

}  // namespace

TrayNotifications::TrayNotifications(HWND owner, HICON icon, const std::string& tip)
    : owner_(owner),
      icon_(icon ? icon : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION))),
      tip_(platform::to_wide(tip)) {}

TrayNotifications::~TrayNotifications() {
  if (!added_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = kIconId;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

void TrayNotifications::show(const Notification& notification) {
  if (off_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner_;
  data.uID = kIconId;
  if (!added_) {
    // The icon appears with the first notification and stays until the engine ends.
    data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    data.uCallbackMessage = kTrayMessage;
    data.hIcon = icon_;
    put(data.szTip, tip_);
    if (!Shell_NotifyIconW(NIM_ADD, &data)) {
      off_ = true;
      log(LogLevel::Warn, "host", "desktop notifications are off: the shell has no notification area");
      return;
    }
    added_ = true;
  }
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  put(data.szInfoTitle, platform::to_wide(notification.title));
  put(data.szInfo, platform::to_wide(notification.body));
  if (!Shell_NotifyIconW(NIM_MODIFY, &data)) {
    off_ = true;
    log(LogLevel::Warn, "host", "desktop notifications are off: the shell refused a notification");
  }
}

bool TrayNotifications::handles(UINT message) const { return message == kTrayMessage; }

}  // namespace quarn::host::webview2
