#include "host/event_script.h"

namespace quarn::host {

std::string event_delivery_entry(const std::string& event, const Json& payload) {
  // ASCII-only JSON: no raw line terminator (nor U+2028/U+2029) can end the JavaScript
  // string it goes into; only its backslashes and quotes need escaping there.
  std::string json = Json::array({event, payload}).dump(-1, ' ', true, Json::error_handler_t::replace);
  std::string entry;
  entry.reserve(json.size() + json.size() / 8);
  for (char c : json) {
    if (c == '\\' || c == '\'') entry.push_back('\\');
    entry.push_back(c);
  }
  return entry;
}

std::string event_delivery_script(const std::string& entries) {
  return "const h=window.__quarnHost;"
         "if(h&&typeof h.deliver==='function')for(const [e,p] of JSON.parse('[" +
         entries +
         "]'))try{h.deliver(e,p)}catch(x){console.error(x)}"
         "return new Promise((r)=>{requestAnimationFrame(r);setTimeout(r,100)});";
}

}  // namespace quarn::host
