#include "host/gtk/page_reply_gtk.h"

#include <utility>

namespace quarn::host::gtk {

GtkPageReply::GtkPageReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

GtkPageReply::~GtkPageReply() { release(); }

void GtkPageReply::release() {
  if (reply_) webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
  if (context_) g_object_unref(std::exchange(context_, nullptr));
}

void GtkPageReply::resolve(const std::string& json_text) {
  if (!reply_) return;
  // A string, parsed by the page's client: WebKit's conversion of a reply object does not
  // keep member order.
  JSCValue* result = jsc_value_new_string(context_, json_text.c_str());
  webkit_script_message_reply_return_value(reply_, result);
  g_object_unref(result);
  release();
}

void GtkPageReply::reject(const std::string& error) {
  if (!reply_) return;
  webkit_script_message_reply_return_error_message(reply_, error.c_str());
  release();
}

}  // namespace quarn::host::gtk
