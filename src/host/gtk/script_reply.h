#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "bridge/command.h"

namespace quarn::host::gtk {

// The promise a page is waiting on for one posted message. Answers at most once; the
// references it holds are released on the main thread, where it lives.
class ScriptReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ScriptReply(ScriptReply&& other) noexcept;
  ScriptReply& operator=(ScriptReply&& other) noexcept;
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;
  ~ScriptReply();

  void resolve(const Json& value);
  void reject(const std::string& error);
  void complete(const CommandResult& result);

 private:
  void release();

  WebKitScriptMessageReply* reply_ = nullptr;
  JSCContext* context_ = nullptr;
};

}  // namespace quarn::host::gtk
