#include "host/gtk/app_window_gtk.h"

#include <memory>

#include "base/diagnostic_logger.h"
#include "host/gtk/bridge_script_gtk.h"
#include "host/gtk/drawing_acceleration_gtk.h"
#include "host/gtk/engine_gtk.h"
#include "host/gtk/navigation_policy_gtk.h"

namespace quarn::host::gtk {
namespace {

inline constexpr const char* kBridgeName = "quarn";

// Every web view of the application is made here.
WebKitWebView* create_web_view(const GtkEngine& engine, WebKitUserContentManager* content_manager) {
  // These three properties can be set only while the view is being constructed, hence g_object_new
  // with a property list.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.web_context(),
                                            "user-content-manager", content_manager, "is-controlled-by-automation",
                                            engine.automation() ? TRUE : FALSE, nullptr));
  refuse_foreign_navigation(view, engine.origin());
  apply_drawing_acceleration(view);
  return view;
}

}  // namespace

AppWindow::AppWindow(GtkEngine& engine, WindowId id, const WindowDescription& description, const std::string& uri)
    : engine_(engine), id_(id), label_(description.label) {
  content_manager_ = webkit_user_content_manager_new();
  view_ = create_web_view(engine, content_manager_);
  webkit_user_content_manager_register_script_message_handler(content_manager_, kBridgeName);
  install_bridge_script(content_manager_);
  g_signal_connect(content_manager_, "script-message-received::quarn", G_CALLBACK(on_script_message), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, description.title.c_str());
  gtk_window_set_default_size(window_, description.width, description.height);
  if (description.min_width > 0 || description.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = description.min_width;
    hints.min_height = description.min_height;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window_, description.resizable);
  gtk_window_set_decorated(window_, description.decorated);
  gtk_window_set_position(window_, description.centered ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  if (GdkPixbuf* icon = engine.window_icon()) gtk_window_set_icon(window_, icon);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  webkit_web_view_load_uri(view_, uri.c_str());
  gtk_widget_show(GTK_WIDGET(view_));
  if (description.visible) {
    gtk_widget_show(GTK_WIDGET(window_));
    if (description.focused) gtk_window_present(window_);
  }
}

AppWindow::~AppWindow() {
  // The content manager is a separate object with its own reference from the constructor, so both
  // ways of destruction must disconnect and release it.
  g_signal_handlers_disconnect_by_data(content_manager_, this);
  g_object_unref(content_manager_);
  // The window still exists only when the owner deletes this object directly. Disconnecting first
  // keeps gtk_widget_destroy from reaching on_destroy, which would ask the engine to delete the
  // object a second time.
  if (!destroyed_) {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

// `done` must hold a callable, since it is invoked without a check. It moves to the heap because
// the call finishes after this method returns, and the callback uses no AppWindow member, so the
// window may be gone by then.
void AppWindow::run_script(const std::string& body, std::function<void()> done) {
  // The task keeps the view alive until WebKit finishes the call.
  auto on_finished = [](GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
    // A script that fails gives a null value; `done` runs all the same, so a caller waiting for it
    // is not left hanging.
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr))
      g_object_unref(value);
    (*done)();
  };
  webkit_web_view_call_async_javascript_function(view_, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr,
                                                 nullptr, nullptr, on_finished,
                                                 new std::function<void()>(std::move(done)));
}

void AppWindow::show() { gtk_widget_show(GTK_WIDGET(window_)); }

void AppWindow::focus() { gtk_window_present(window_); }

// This emits "destroy", and on_destroy has the engine delete this object, so no member may be used
// after the call.
void AppWindow::destroy() { gtk_widget_destroy(GTK_WIDGET(window_)); }

gboolean AppWindow::on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  return window->engine_.close_requested(window->id_) ? TRUE : FALSE;
}

void AppWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  // Must be set before the engine deletes the object, so that the destructor leaves the widgets
  // alone while GTK is already destroying them.
  window->destroyed_ = true;
  g_signal_handlers_disconnect_by_data(window->view_, window);
  g_signal_handlers_disconnect_by_data(window->window_, window);
  window->engine_.window_destroyed(window->id_);  // deletes `window`
}

// A page's window.close() arrives here and destroys the window directly, without passing through
// on_delete_event.
void AppWindow::on_view_close(WebKitWebView*, gpointer self) { static_cast<AppWindow*>(self)->destroy(); }

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED) window->engine_.document_changed(window->id_);
}

void AppWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  log(LogLevel::Error, "host",
      "the web process of window " + window->label_ + " ended (reason " + std::to_string(static_cast<int>(reason)) +
          ")");
  // The document is gone, and with it every listener (a held close request among them).
  window->engine_.document_changed(window->id_);
}

void AppWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer self) {
  auto* window = static_cast<AppWindow*>(self);
  const char* page = webkit_web_view_get_uri(window->view_);
  // The bridge script posts "<document>:<id>:<JSON text>"; the answers go back in the
  // window's delivery scripts. Anything else is dropped by the core with a warning.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  G_GNUC_END_IGNORE_DEPRECATIONS
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  window->engine_.page_message(window->id_, page ? page : "", text ? text : "");
  g_free(text);
}

}  // namespace quarn::host::gtk
