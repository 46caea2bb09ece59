#include "host/event_script.h"

namespace quarn::host {
namespace {

std::string js_literal(const Json& value) {
  // ASCII-only JSON is a valid JavaScript expression everywhere (no raw U+2028/U+2029).
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

std::string event_delivery_call(const std::string& event, const Json& payload) {
  return "try{h.deliver(" + js_literal(event) + "," + js_literal(payload) + ")}catch(e){console.error(e)}\n";
}

std::string event_delivery_script(const std::string& calls) {
  return "(function(h){if(!h||typeof h.deliver!=='function')return;\n" + calls + "})(window.__quarnHost);";
}

}  // namespace quarn::host
