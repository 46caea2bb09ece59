#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "host/host_engine.h"

namespace quarn::host::gtk {

class AppWindow;

// The engine on Linux: GTK 3 windows with WebKitGTK 4.1 web views sharing one web context,
// the quarn:// scheme and GTK's file choosers.
class GtkEngine final : public Engine {
 public:
  GtkEngine();
  ~GtkEngine() override;
  GtkEngine(const GtkEngine&) = delete;
  GtkEngine& operator=(const GtkEngine&) = delete;

  Status start(EngineHost& host) override;
  void run() override;
  void quit() override;
  void post(std::function<void()> task) override;

  void create_view(WindowId id, const WindowDescription& description, const std::string& uri) override;
  void run_script(WindowId id, const std::string& body, std::function<void()> done) override;
  void show(WindowId id) override;
  void focus(WindowId id) override;
  void close(WindowId id) override;

  void show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) override;
  void show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) override;

  // For the windows (and WebDriver automation in the test build).
  EngineHost& host() const { return *host_; }
  WebKitWebContext* web_context() const { return context_; }
  GdkPixbuf* window_icon() const { return icon_; }
  const std::string& origin() const { return origin_; }
  bool automation() const;
  WebKitWebView* view(WindowId id) const;
  // Called by a window from its "destroy" signal; deletes it.
  void window_destroyed(WindowId id);

 private:
  AppWindow* find(WindowId id) const;

  EngineHost* host_ = nullptr;
  std::string origin_;
  WebKitWebContext* context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::map<WindowId, std::unique_ptr<AppWindow>> windows_;
};

}  // namespace quarn::host::gtk
