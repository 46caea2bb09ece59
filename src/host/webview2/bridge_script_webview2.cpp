#include "host/webview2/bridge_script_webview2.h"

#include "bridge/json.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {
namespace {

// The page's API is the one WebKitGTK gives it (window.webkit.messageHandlers.quarn,
// postMessage answering with JSON text), so the interface's client is the same on both.
constexpr const char* kBridgeScript = R"JS((function () {
  const channel = window.chrome && window.chrome.webview;
  if (!channel || window.top !== window) return;
  const waiting = new Map();
  let last = 0;
  channel.addEventListener('message', (event) => {
    const answer = event.data;
    if (!answer || typeof answer.id !== 'number' || !waiting.has(answer.id)) return;
    const { resolve, reject } = waiting.get(answer.id);
    waiting.delete(answer.id);
    if (typeof answer.error === 'string') reject(new Error(answer.error));
    else resolve(answer.ok);
  });
  const handler = Object.freeze({
    postMessage(message) {
      let text;
      try {
        text = JSON.stringify(message);
      } catch (e) {
        return Promise.reject(new Error('unsupported message: ' + (e && e.message)));
      }
      const id = ++last;
      return new Promise((resolve, reject) => {
        waiting.set(id, { resolve, reject });
        channel.postMessage({ id, text: text === undefined ? 'null' : text });
      });
    },
  });
  Object.defineProperty(window, 'webkit', {
    value: Object.freeze({ messageHandlers: Object.freeze({ quarn: handler }) }),
    configurable: false,
  });
})();)JS";

}  // namespace

const std::wstring& bridge_script() {
  static const std::wstring script = platform::to_wide(kBridgeScript);
  return script;
}

std::wstring script_run(std::string_view body, std::uint64_t number) {
  // The line break ends a trailing line comment of the body.
  std::string script =
      "(async () => {" + std::string(body) +
      "\n})().catch(() => {}).then(() => window.chrome.webview.postMessage({scriptDone: " + std::to_string(number) +
      "}));";
  return platform::to_wide(script);
}

std::optional<PageMessage> read_page_message(std::string_view json) {
  Json message = Json::parse(json, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto number = [&](const char* key) -> std::optional<std::uint64_t> {
    auto found = message.find(key);
    if (found == message.end() || !found->is_number_unsigned()) return std::nullopt;
    return found->get<std::uint64_t>();
  };
  if (auto done = number("scriptDone")) return PageMessage{PageMessage::Kind::ScriptDone, *done, {}};
  auto id = number("id");
  auto text = message.find("text");
  if (!id || text == message.end() || !text->is_string()) return std::nullopt;
  return PageMessage{PageMessage::Kind::Invoke, *id, text->get<std::string>()};
}

std::string reply_message(std::uint64_t id, const std::string& json_text) {
  return Json{{"id", id}, {"ok", json_text}}.dump();
}

std::string error_message(std::uint64_t id, const std::string& error) {
  return Json{{"id", id}, {"error", error}}.dump();
}

}  // namespace quarn::host::webview2
