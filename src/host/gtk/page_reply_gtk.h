#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/host_engine.h"

namespace quarn::host::gtk {

// The promise behind one message a page posted through the script message handler.
// Answers at most once; the references it holds are released on the UI thread, where it
// lives. The answer is made in the engine's own JavaScript context, never in the one the
// message arrived in: that one is WebKit's, shared between messages and replaced on
// WebKit's own schedule, while an answer can come minutes later (run_quarn answers when
// the tool has ended). While answers were made in the message's context, the UI process
// now and then died of a heap fault at the end of a run.
class GtkPageReply final : public PageReply {
 public:
  GtkPageReply(WebKitScriptMessageReply* reply, JSCContext* context);
  ~GtkPageReply() override;
  GtkPageReply(const GtkPageReply&) = delete;
  GtkPageReply& operator=(const GtkPageReply&) = delete;

  void resolve(const std::string& json_text) override;
  void reject(const std::string& error) override;

 private:
  void release();

  WebKitScriptMessageReply* reply_ = nullptr;
  JSCContext* context_ = nullptr;
};

}  // namespace quarn::host::gtk
