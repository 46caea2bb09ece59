#pragma once

#include <cstdint>
#include <string>

#include "host/host_engine.h"

namespace quarn::host::webview2 {

class WebView2Engine;

// The promise behind one numbered message a page sent: answered by a web message to the
// window it came from, dropped when that window is gone.
class WebView2PageReply final : public PageReply {
 public:
  WebView2PageReply(WebView2Engine& engine, WindowId window, std::uint64_t id)
      : engine_(engine), window_(window), id_(id) {}

  void resolve(const std::string& json_text) override;
  void reject(const std::string& error) override;

 private:
  WebView2Engine& engine_;
  WindowId window_;
  std::uint64_t id_;
};

}  // namespace quarn::host::webview2
