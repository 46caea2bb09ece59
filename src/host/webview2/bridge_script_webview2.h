#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::host::webview2 {

// The script run at the start of every document: the page's message channel on top of
// chrome.webview. WebView2's messages have no reply, so the script numbers each message,
// sends {id, text} and settles the promise when the host posts {id, ok} or {id, error}.
const std::wstring& bridge_script();

// The script run for Engine::run_script: `body` as an async function; once its promise
// has settled, the page reports {scriptDone: number}.
std::wstring script_run(std::string_view body, std::uint64_t number);

// One web message of the page, as the bridge script sends it.
struct PageMessage {
  enum class Kind { Invoke, ScriptDone };
  Kind kind = Kind::Invoke;
  std::uint64_t id = 0;  // the message's number, or the finished script's
  std::string text;      // the message as JSON text (Invoke)
};
// The message in `json` (get_WebMessageAsJson), or nothing for anything else.
std::optional<PageMessage> read_page_message(std::string_view json);

// The web message answering page message `id`: {"id":id,"ok":json_text} or
// {"id":id,"error":error}.
std::string reply_message(std::uint64_t id, const std::string& json_text);
std::string error_message(std::uint64_t id, const std::string& error);

}  // namespace quarn::host::webview2
