#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string>

#include "host/window_description.h"

namespace quarn::host::gtk {

class HostCore;

// One top-level window with its web view. Owned by the HostCore's registry; it reports
// its own destruction there and is deleted from it.
class AppWindow {
 public:
  AppWindow(HostCore& core, std::uint64_t id, const WindowDescription& description, const std::string& uri);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  std::uint64_t id() const { return id_; }
  const std::string& label() const { return label_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* window() const { return window_; }

  // Listens are counted: the window receives an event while it has more listens than
  // unlistens. A new document starts with none.
  void listen(const std::string& event);
  void unlisten(const std::string& event);
  bool listens(const std::string& event) const;

  void run_script(const std::string& script);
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
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);

  HostCore& core_;
  std::uint64_t id_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_manager_ = nullptr;
  std::map<std::string, int, std::less<>> listens_;
  bool destroyed_ = false;
};

}  // namespace quarn::host::gtk
