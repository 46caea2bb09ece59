#pragma once

#include <webkit2/webkit2.h>

namespace quarn::host::gtk {

// Puts the core's page transport (page_transport.h) into every document, bound to WebKit's
// script message handler `quarn` as a one-way channel: each message leaves as
// "<document>:<id>:<JSON text>" and its answer comes back in the window's delivery
// scripts. The handler's own `window.webkit.messageHandlers.quarn.postMessage(message)` stays for tools
// that speak the wire format directly: it posts the message as JSON text through the
// transport and resolves with the answer's JSON text. What JSON cannot write is refused
// there at once with "unsupported message: " and the reason.
void install_bridge_script(WebKitUserContentManager* content_manager);

}  // namespace quarn::host::gtk
