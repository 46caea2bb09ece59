/*
 * Builds the JavaScript that carries events and answers into a page. Each value becomes one
 * escaped entry, and the finished script parses all joined entries as a single JSON array.
 */
#include "host/event_script.h"

namespace quarn::host {

std::string script_string_entry(const Json& value) {
  // With `replace`, invalid UTF-8 becomes U+FFFD instead of making dump() throw.
  std::string json = value.dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string entry;
  entry.reserve(json.size() + json.size() / 8);
  for (char c : json) {
    // The script's string literal removes one level of backslashes, so JSON's \" must be written
    // \\" to reach JSON.parse intact.
    if (c == '\\' || c == '\'') entry.push_back('\\');
    entry.push_back(c);
  }
  return entry;
}

std::string event_delivery_entry(const std::string& event, const Json& payload) {
  return script_string_entry(Json::array({event, payload}));
}

std::string event_delivery_script(const std::string& entries, const std::string& envelopes) {
  std::string script;
  if (!entries.empty()) {
    script +=
        "const h=window.__quarnHost;"
        "if(h&&typeof h.deliver==='function')for(const [e,p] of JSON.parse('[" +
        entries + "]'))try{h.deliver(e,p)}catch(x){console.error(x)}";
  }
  if (!envelopes.empty()) {
    script += "const b=window.__quarnBridge;if(b)b.settle(JSON.parse('[" + envelopes + "]'));";
  }
  if (!entries.empty()) script += "return new Promise((r)=>{requestAnimationFrame(r);setTimeout(r,100)});";
  return script;
}

}  // namespace quarn::host
