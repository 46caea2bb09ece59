/*
 * Answers a page's message by posting a reply or an error to its window, tagged with the message's
 * number so the page can match them.
 */
#include "host/webview2/page_reply_webview2.h"

#include "host/webview2/bridge_script_webview2.h"
#include "host/webview2/engine_webview2.h"

namespace quarn::host::webview2 {

void WebView2PageReply::resolve(const std::string& json_text) {
  engine_.post_to_page(window_, reply_message(id_, json_text));
}

void WebView2PageReply::reject(const std::string& error) { engine_.post_to_page(window_, error_message(id_, error)); }

}  // namespace quarn::host::webview2
