// The Windows build's window host parts: the WebView2 engine and tray notifications. No
// automation build on Windows yet; one (QUARN_AUTOMATION_SUPPORT) keeps the developer
// tools that WebDriver speaks to.
#include <memory>

#include "host/platform_host.h"
#include "host/webview2/engine_webview2.h"
#include "host/webview2/notifications_webview2.h"

namespace quarn::host {

PlatformHost make_platform_host(const HostConfig& config) {
  PlatformHost platform;
  auto notifier = std::make_unique<webview2::TrayNotifications>(config.product_name);
  webview2::EngineOptions options;
#ifdef QUARN_AUTOMATION_SUPPORT
  options.dev_tools = true;
#endif
  // What the engine did on its own (a page or the browser started again) is told as a
  // notification; the notifier outlives the engine's event loop.
  options.notice = [tray = notifier.get(), title = config.product_name](const std::string& line) {
    tray->show(Notification{title, line});
  };
  platform.engine = std::make_unique<webview2::WebView2Engine>(webview2::RuntimeLoader{}, std::move(options));
  platform.notifier = std::move(notifier);
  return platform;
}

}  // namespace quarn::host
