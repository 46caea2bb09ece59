#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::host::webview2 {

// The script run at the start of every document: the core's page transport bound to
// WebView2's one-way channel, chrome.webview.postMessage of "<id>:<JSON text>". The core
// answers in its delivery scripts.
const std::wstring& bridge_script();

// The script run for Engine::run_script: `body` as an async function; once its promise
// has settled, the page reports {scriptDone: number}.
std::wstring script_run(std::string_view body, std::uint64_t number);

// One web message of the page, as get_WebMessageAsJson gives it.
struct PageMessage {
  enum class Kind { Envelope, ScriptDone };
  Kind kind = Kind::Envelope;
  std::string envelope;      // "<id>:<JSON text>" (Envelope)
  std::uint64_t script = 0;  // the finished script's number (ScriptDone)
};
// The message in `json`, or nothing for anything else.
std::optional<PageMessage> read_page_message(std::string_view json);

}  // namespace quarn::host::webview2
