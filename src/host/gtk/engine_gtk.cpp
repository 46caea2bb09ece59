#include "host/gtk/engine_gtk.h"

#include <system_error>
#include <utility>

#include "host/asset_catalog.h"
#include "base/diagnostic_logger.h"
#include "host/gtk/asset_scheme_gtk.h"
#include "host/gtk/file_dialogs_gtk.h"
#include "host/gtk/web_process_memory_gtk.h"

namespace quarn::host::gtk {
namespace {

WebKitWebsiteDataManager* new_data_manager(const HostConfig& config) {
  if (!config.storage_directory) {
    log(LogLevel::Warn, "host", "no per-user data folder: the local store lasts only until exit");
    return webkit_website_data_manager_new_ephemeral();
  }
  std::error_code ignored;
  // The error_code form reports a failure without throwing; the path goes to WebKit either way.
  std::filesystem::create_directories(*config.storage_directory, ignored);
  std::string base = config.storage_directory->string();
  std::string cache = (*config.storage_directory / "cache").string();
  return webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                         nullptr);
}

GdkPixbuf* new_icon(const WindowIcon& icon) {
  // The product is computed in size_t and must match exactly: a 32 by 32 icon needs 32 * 32 * 4 =
  // 4096 bytes. Anything else gives null, and the engine then has no icon.
  if (icon.size <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.size) * icon.size * 4) return nullptr;
  // The bytes are not copied: the pixbuf refers to icon.rgba, which must stay alive and unchanged
  // as long as the pixbuf does.
  GBytes* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.size, icon.size, icon.size * 4);
  g_bytes_unref(pixels);
  return pixbuf;
}

}  // namespace

GtkEngine::GtkEngine() = default;

GtkEngine::~GtkEngine() {
  destroy_windows();
  if (context_) g_object_unref(context_);
  if (icon_) g_object_unref(icon_);
  if (loop_) g_main_loop_unref(loop_);
}

Status GtkEngine::start(EngineHost& host) {
  attach(host);
  origin_ = host.origin();
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
  WebKitWebsiteDataManager* data_manager = new_data_manager(host.config());
  WebKitMemoryPressureSettings* memory = web_memory_settings_from_environment();
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                             "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data_manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context_, host.assets());
  icon_ = new_icon(host.config().icon);
  loop_ = g_main_loop_new(nullptr, FALSE);
  return {};
}

void GtkEngine::run() { g_main_loop_run(loop_); }

void GtkEngine::quit() {
  if (loop_) g_main_loop_quit(loop_);
}

void GtkEngine::post(std::function<void()> task) {
  using Task = std::function<void()>;
  GSource* source = g_idle_source_new();
  // Below WebKit's own work (its messages, script results and drawing run at about
  // G_PRIORITY_HIGH_IDLE) and GTK's redraws: while a flood of events keeps the host busy,
  // the windows still draw and the pages' scripts still report back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  // The task moves to the heap because it runs in a later turn of the loop, not inside post().
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        // Ends the source after one run; its removal calls the notify below, which deletes the
        // task.
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void GtkEngine::show_open_dialog(WindowId parent, const OpenDialogOptions& options, DialogDone done) {
  AppWindow* found = window(parent);
  gtk::show_open_dialog(found ? found->window() : nullptr, options, std::move(done));
}

void GtkEngine::show_save_dialog(WindowId parent, const SaveDialogOptions& options, DialogDone done) {
  AppWindow* found = window(parent);
  gtk::show_save_dialog(found ? found->window() : nullptr, options, std::move(done));
}

bool GtkEngine::automation() const { return host().config().automation; }

WebKitWebView* GtkEngine::view(WindowId id) const {
  AppWindow* found = window(id);
  return found ? found->view() : nullptr;
}

}  // namespace quarn::host::gtk
