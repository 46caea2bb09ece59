#include "host/gtk/script_reply.h"

#include <utility>

namespace quarn::host::gtk {

ScriptReply::ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
    : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

ScriptReply::ScriptReply(ScriptReply&& other) noexcept
    : reply_(std::exchange(other.reply_, nullptr)), context_(std::exchange(other.context_, nullptr)) {}

ScriptReply& ScriptReply::operator=(ScriptReply&& other) noexcept {
  if (this != &other) {
    release();
    reply_ = std::exchange(other.reply_, nullptr);
    context_ = std::exchange(other.context_, nullptr);
  }
  return *this;
}

ScriptReply::~ScriptReply() { release(); }

void ScriptReply::release() {
  if (reply_) webkit_script_message_reply_unref(std::exchange(reply_, nullptr));
  if (context_) g_object_unref(std::exchange(context_, nullptr));
}

void ScriptReply::resolve(const Json& value) {
  if (!reply_) return;
  // The answer travels as JSON text: WebKit's conversion of a reply object to the page
  // does not keep member order, and the interface builds its lists in that order.
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  JSCValue* result = jsc_value_new_string(context_, text.c_str());
  webkit_script_message_reply_return_value(reply_, result);
  g_object_unref(result);
  release();
}

void ScriptReply::reject(const std::string& error) {
  if (!reply_) return;
  webkit_script_message_reply_return_error_message(reply_, error.c_str());
  release();
}

void ScriptReply::complete(const CommandResult& result) {
  if (result.ok()) {
    resolve(result.value());
  } else {
    reject(result.error());
  }
}

}  // namespace quarn::host::gtk
