#include "host/gtk/bridge_script_gtk.h"

namespace quarn::host::gtk {
namespace {

// On the handler's prototype: WebKit may hand the page a fresh handler object later, but
// the prototype stays for the document's life.
constexpr const char* kBridgeScript = R"JS((function () {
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
})();)JS";

}  // namespace

void install_bridge_script(WebKitUserContentManager* content_manager) {
  WebKitUserScript* script = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
}

}  // namespace quarn::host::gtk
