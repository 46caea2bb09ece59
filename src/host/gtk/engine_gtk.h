#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "host/engine_base.h"
#include "host/gtk/app_window_gtk.h"

namespace quarn::host::gtk {

// The engine on Linux: GTK 3 windows with WebKitGTK 4.1 web views sharing one web context,
// the quarn:// scheme and GTK's file choosers. The windows are kept and reach the core
// through EngineBase.
class GtkEngine final : public EngineBase<GtkEngine, AppWindow> {
 public:
  GtkEngine();
  ~GtkEngine() override;
  GtkEngine(const GtkEngine&) = delete;
  GtkEngine& operator=(const GtkEngine&) = delete;

  Status start(EngineHost& host) override;
  void run() override;
  void quit() override;
  void post(std::function<void()> task) override;

  void show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) override;
  void show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) override;

  // For the windows (and WebDriver automation in the test build).
  WebKitWebContext* web_context() const { return context_; }
  GdkPixbuf* window_icon() const { return icon_; }
  const std::string& origin() const { return origin_; }
  bool automation() const;
  WebKitWebView* view(WindowId id) const;

 private:
  std::string origin_;
  WebKitWebContext* context_ = nullptr;
  GdkPixbuf* icon_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

}  // namespace quarn::host::gtk
