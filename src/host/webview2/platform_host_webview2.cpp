// The Windows build's window host parts: the WebView2 engine and tray notifications. No
// automation build on Windows.
#include <memory>

#include "host/platform_host.h"
#include "host/webview2/engine_webview2.h"
#include "host/webview2/notifications_webview2.h"

namespace quarn::host {

PlatformHost make_platform_host(const HostConfig& config) {
  PlatformHost platform;
  platform.engine = std::make_unique<webview2::WebView2Engine>();
  platform.notifier = std::make_unique<webview2::TrayNotifications>(config.product_name);
  return platform;
}

}  // namespace quarn::host
