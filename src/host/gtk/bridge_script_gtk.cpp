#include "host/gtk/bridge_script_gtk.h"

#include <string>

#include "host/page_transport.h"

namespace quarn::host::gtk {
namespace {

// WebKit's channel as it always was, for the page transport and for tools that post to it
// directly (the end-to-end harness): `postMessage` on the handler's prototype posts
// JSON.stringify(message), since WebKit drops a message it cannot clone without ever
// settling its promise. On the prototype: WebKit may hand the page a fresh handler object
// later, but the prototype stays for the document's life. The transport posts its own
// JSON text through the original postMessage; WebKit's reply answers it.
constexpr const char* kChannelScript = R"JS(
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quarn;
  if (!handler) return;
  const prototype = Object.getPrototypeOf(handler);
  const post = prototype.postMessage;
  Object.defineProperty(prototype, 'postMessage', {
    value: function postMessage(message) {
      let text;
      try {
        text = JSON.stringify(message);
      } catch (e) {
        return Promise.reject(new Error('unsupported message: ' + (e && e.message)));
      }
      return post.call(this, text === undefined ? 'null' : text);
    },
    writable: true,
    configurable: true,
  });
)JS";

constexpr const char* kChannel = "{ request: (text) => post.call(window.webkit.messageHandlers.quarn, text) }";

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
