#include "host/webview2/notifications_webview2.h"

#include <shellapi.h>

#include <cwchar>

#include "base/diagnostic_logger.h"
#include "host/webview2/application_icon_webview2.h"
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

TrayNotifications::TrayNotifications(const std::string& tip) : icon_(application_icon()), tip_(platform::to_wide(tip)) {
  if (!icon_) icon_ = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

TrayNotifications::~TrayNotifications() {
  if (added_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = owner_;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  if (owner_) DestroyWindow(owner_);
}

void TrayNotifications::show(const Notification& notification) {
  if (off_) return;
  if (!owner_) {
    // The icon's owner: made at the first notification, on the UI thread.
    WNDCLASSEXW owner_class{};
    owner_class.cbSize = sizeof owner_class;
    owner_class.lpfnWndProc = DefWindowProcW;
    owner_class.hInstance = GetModuleHandleW(nullptr);
    owner_class.lpszClassName = L"QuarnTrayIcon";
    RegisterClassExW(&owner_class);
    owner_ = CreateWindowExW(0, owner_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  }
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

}  // namespace quarn::host::webview2
