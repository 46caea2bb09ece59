#pragma once

#include <string>

#include "bridge/json.h"

namespace quarn::host {

// One statement that hands an event to the page's bridge client
// (`window.__quarnHost.deliver(event, payload)` through the parameter `h`); a failing
// handler is logged to the page's console and does not stop the statements after it.
std::string event_delivery_call(const std::string& event, const Json& payload);

// The script that runs `calls` (delivery statements, in order) in a page; it does nothing
// on a page without the bridge client.
std::string event_delivery_script(const std::string& calls);

}  // namespace quarn::host
