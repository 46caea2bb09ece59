/*
 * Builds the scripts that run in the page and reads the messages they send back. The number that
 * script_run writes into its script returns through read_page_message, which is how a finished run
 * is matched to its caller.
 */
#include "host/webview2/bridge_script_webview2.h"

#include "bridge/json.h"
#include "host/page_transport.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {

const std::wstring& bridge_script() {
  // Top-level documents of the application only get a channel (frames do not).
  static const std::wstring script = platform::to_wide(
      "(function () {"
      "const channel = window.chrome && window.chrome.webview;"
      "if (!channel || window.top !== window) return;" +
      page_transport_script("{ send: (text) => channel.postMessage(text) }") + "})();");
  return script;
}

// The catch comes before the final then, so a body that throws reports its number just as one that
// succeeds.
std::wstring script_run(std::string_view body, std::uint64_t number) {
  // The line break ends a trailing line comment of the body.
  std::string script =
      "(async () => {" + std::string(body) +
      "\n})().catch(() => {}).then(() => window.chrome.webview.postMessage({scriptDone: " + std::to_string(number) +
      "}));";
  return platform::to_wide(script);
}

std::optional<PageMessage> read_page_message(std::string_view json) {
  // With exceptions off, malformed text gives a discarded value, which is neither string nor
  // object and so ends as nothing.
  Json message = Json::parse(json, nullptr, false);
  if (message.is_string()) return PageMessage{PageMessage::Kind::Envelope, message.get<std::string>(), 0};
  if (!message.is_object()) return std::nullopt;
  auto done = message.find("scriptDone");
  if (done == message.end() || !done->is_number_unsigned()) return std::nullopt;
  return PageMessage{PageMessage::Kind::ScriptDone, {}, done->get<std::uint64_t>()};
}

}  // namespace quarn::host::webview2
