#pragma once

#include <string>

#include "bridge/json.h"

namespace quarn::host {

// `value` as JSON text escaped to sit inside a single-quoted JavaScript string: ASCII only,
// so no raw line terminator (nor U+2028/U+2029) can end the string.
std::string script_string_entry(const Json& value);

// One event as an entry of a delivery script: the JSON array [event, payload].
std::string event_delivery_entry(const std::string& event, const Json& payload);

// The body of the async function that hands `entries` (delivery entries joined by commas,
// in order) to the page's bridge client, one `window.__quarnHost.deliver(event, payload)`
// call each; a failing handler is logged to the page's console and does not stop the
// calls after it. It does nothing on a page without the bridge client. Its promise settles
// at the page's next frame (or after 100 ms, when the window draws no frames): the host
// hands a page its next events then, so the page draws between two batches however fast
// the events come.
//
// `envelopes` (script_string_entry of each answer envelope {id, ok | error}, joined by
// commas) are then handed to the page transport, window.__quarnBridge.settle, after the
// events: the answers of an engine without a native reply keep their order with the
// events this way. A script of envelopes alone settles at once.
//
// The entries travel as one JSON text that the page parses with JSON.parse: a page
// compiles a script of a few hundred thousand statements far more slowly than it parses
// the same data as JSON, and would not draw meanwhile.
std::string event_delivery_script(const std::string& entries, const std::string& envelopes = {});

}  // namespace quarn::host
