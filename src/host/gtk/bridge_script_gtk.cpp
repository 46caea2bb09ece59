#include "host/gtk/bridge_script_gtk.h"

#include <string>

#include "host/page_transport.h"

namespace quarn::host::gtk {
namespace {

// WebKit's script message handler `quarn` is a one-way channel: the page transport sends
// "<document>:<id>:<JSON text>" through the handler's original postMessage, and the
// answers come back in the window's delivery scripts. No answer is made in the UI process: answering
// through WebKit's reply made a JavaScript value there for every answer, in a context of
// the UI process's own, and now and then a run ended with the application dying inside
// WebKit's answer (a string of the UI process's atom table that had been freed).
//
// `window.webkit.messageHandlers.quarn.postMessage(message)` stays for tools that speak
// the wire format directly (the end-to-end harness): it is the transport's postText, which
// resolves with the answer's JSON text, or rejects with the host's error. On the prototype: WebKit may hand the page a fresh handler object later,
// but the prototype stays for the document's life.
constexpr const char* kChannelScript = R"JS(
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quarn;
  if (!handler) return;
  const prototype = Object.getPrototypeOf(handler);
  const post = prototype.postMessage;
  Object.defineProperty(prototype, 'postMessage', {
    value: function postMessage(message) {
      return window.__quarnBridge.postText(message);
    },
    writable: true,
    configurable: true,
  });
)JS";

constexpr const char* kChannel = "{ send: (text) => { post.call(window.webkit.messageHandlers.quarn, text); } }";

}  // namespace

void install_bridge_script(WebKitUserContentManager* content_manager) {
  std::string source = "(function () {";
  source += kChannelScript;
  source += page_transport_script(kChannel);
  source += "})();";
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
}

}  // namespace quarn::host::gtk
