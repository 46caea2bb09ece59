#pragma once

#include <webkit2/webkit2.h>

namespace quarn::host::gtk {

// Makes the page's `window.webkit.messageHandlers.quarn.postMessage(message)` post the
// message as JSON text. WebKit drops a message it cannot clone (a function inside, nesting
// deeper than its own serializer goes) without ever settling the page's promise; as JSON
// text every message either leaves the page or is refused there at once with
// "unsupported message: " and the reason. Runs at the start of every document.
void install_bridge_script(WebKitUserContentManager* content_manager);

}  // namespace quarn::host::gtk
