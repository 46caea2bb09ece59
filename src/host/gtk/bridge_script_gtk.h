#pragma once

#include <webkit2/webkit2.h>

namespace quarn::host::gtk {

// Puts the core's page transport (page_transport.h) into every document, bound to WebKit's
// script message handler `quarn`, whose reply answers each message. The handler's own
// `window.webkit.messageHandlers.quarn.postMessage(message)` stays for tools that speak
// the wire format directly: it posts the message as JSON text. WebKit drops a message it
// cannot clone (a function inside, nesting deeper than its own serializer goes) without
// ever settling the page's promise; as JSON text every message either leaves the page or
// is refused there at once with "unsupported message: " and the reason.
void install_bridge_script(WebKitUserContentManager* content_manager);

}  // namespace quarn::host::gtk
