#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/host_engine.h"

namespace quarn::host {

// What every engine does alike around its own window type, so that an engine writes only
// what its platform makes it do differently: the windows by id; the core's calls for a
// window carried to it (a call for a window that is gone does nothing, except that a
// script's `done` still comes); and the window's reports to the core, each made through
// the engine so a window holds nothing of the core.
//
// `Derived` is the engine (class GtkEngine : public EngineBase<GtkEngine, AppWindow>).
// `Window` is its window, made as Window(Derived&, id, description, uri), with:
//   void run_script(const std::string& body, std::function<void()> done);
//   void show(); void focus();
//   void destroy();  // closes the frame; its end then comes to window_destroyed()
// The engine still writes start, run, quit, post and the dialogs (finding the parent with
// window()), calls attach() in start(), and destroy_windows() first in its destructor.
template <typename Derived, typename Window>
class EngineBase : public Engine {
 public:
  void create_view(WindowId id, const WindowDescription& description, const std::string& uri) override {
    windows_[id] = std::make_unique<Window>(static_cast<Derived&>(*this), id, description, uri);
  }
  void run_script(WindowId id, const std::string& body, std::function<void()> done) override {
    if (Window* found = window(id)) {
      found->run_script(body, std::move(done));
    } else {
      post(std::move(done));
    }
  }
  void show(WindowId id) override {
    if (Window* found = window(id)) found->show();
  }
  void focus(WindowId id) override {
    if (Window* found = window(id)) found->focus();
  }
  void close(WindowId id) override {
    if (Window* found = window(id)) found->destroy();
  }

  // The window `id`, or nullptr once it is gone.
  Window* window(WindowId id) const {
    auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.get();
  }
  EngineHost& host() const { return *host_; }
  // Calls `call(window)` for every window (one that is added or deleted meanwhile may be
  // missed).
  template <typename Call>
  void for_each_window(Call call) const {
    for (auto& [id, window] : windows_) call(*window);
  }

  // ---- A window's reports ----
  // A message through the page transport (EngineHost::page_envelope).
  void page_message(WindowId id, std::string_view page_uri, std::string_view message) {
    host_->page_envelope(id, page_uri, message);
  }
  // The frame's close button: true when the page holds the request back, and the window
  // stays; false when the window is to close now.
  bool close_requested(WindowId id) { return host_->close_requested(id); }
  // A new document started in the window, or its page's process is gone.
  void document_changed(WindowId id) { host_->document_changed(id); }
  // The window's frame is gone (its destroy signal or message): deletes the window and
  // tells the core. The window must not be touched after this call.
  void window_destroyed(WindowId id) {
    auto found = windows_.find(id);
    if (found == windows_.end()) return;
    std::unique_ptr<Window> gone = std::move(found->second);
    windows_.erase(found);
    gone.reset();
    host_->window_closed(id);
  }

 protected:
  EngineBase() = default;
  ~EngineBase() override = default;

  // In start(): the core that hears the reports from now on.
  void attach(EngineHost& host) { host_ = &host; }
  // Deletes every window without reporting (a window's destructor destroys its frame
  // quietly): first in the engine's destructor, before what the windows use goes.
  void destroy_windows() { windows_.clear(); }

 private:
  EngineHost* host_ = nullptr;
  std::map<WindowId, std::unique_ptr<Window>> windows_;
};

}  // namespace quarn::host
