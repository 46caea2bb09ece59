/*
 * Finds the executable's first icon group and loads it at the system's default icon size.
 */
#include "host/webview2/application_icon_webview2.h"

namespace quarn::host::webview2 {

HICON application_icon() {
  HICON icon = nullptr;
  // Without an icon group the callback does not run, and `icon` stays null.
  EnumResourceNamesW(
      GetModuleHandleW(nullptr), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON),
      [](HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR found) -> BOOL {
        *reinterpret_cast<HICON*>(found) =
            static_cast<HICON>(LoadImageW(module, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
        return FALSE;  // the first is the one
      },
      reinterpret_cast<LONG_PTR>(&icon));
  return icon;
}

}  // namespace quarn::host::webview2
