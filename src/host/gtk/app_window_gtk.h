#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "host/host_engine.h"

namespace quarn::host::gtk {

class GtkEngine;

// One top-level window with its web view. Owned by the GtkEngine; it reports what happens
// to it to the HostCore and its own destruction to the engine, which deletes it.
class AppWindow {
 public:
  AppWindow(GtkEngine& engine, WindowId id, const WindowDescription& description, const std::string& uri);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return window_; }

  // Runs `body` as an async function in the page; `done` once its promise has settled.
  void run_script(const std::string& body, std::function<void()> done);
  void show();
  void focus();
  // Closes the window without a close request.
  void destroy();

 private:
  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self);

  GtkEngine& engine_;
  WindowId id_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  bool destroyed_ = false;
};

}  // namespace quarn::host::gtk
