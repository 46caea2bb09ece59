/*
 * Shows the native open and save choosers and hands the chosen paths to a callback. Both show
 * functions build a dialog, set it up and pass it to show(), which returns at once. on_response()
 * later runs from the main loop, collects the paths, releases the dialog and calls the callback
 * last.
 */
#include "host/gtk/file_dialogs_gtk.h"

#include <cctype>
#include <memory>
#include <utility>
#include <vector>

namespace quarn::host::gtk {
namespace {

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  // Takes back the callback that show() allocated, so it is freed on return, after a cancel too.
  std::unique_ptr<DialogDone> done(static_cast<DialogDone*>(data));
  std::vector<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    for (GSList* item = files; item; item = item->next) chosen.emplace_back(static_cast<const char*>(item->data));
    // The list and its strings belong to this function; the paths were copied above.
    g_slist_free_full(files, g_free);
  }
  // The dialog is gone before the callback runs, so the callback can open another one. Destroying
  // it does not drop the reference its creation gave, hence the separate unref.
  gtk_native_dialog_destroy(native);
  g_object_unref(native);
  (*done)(std::move(chosen));
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(file_filter, extension_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
  }
}

void show(GtkFileChooserNative* dialog, DialogDone done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The callback goes to the heap because this function returns before the user has answered.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new DialogDone(std::move(done)));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

std::string extension_pattern(const std::string& extension) {
  if (extension.empty() || extension == "*") return "*";
  std::string pattern = "*.";
  // Read as unsigned char because std::isalpha is undefined for negative values, which non-ASCII
  // bytes are where char is signed.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      // In brackets a glob character stands for itself: "a*b" becomes "*.[aA][*][bB]".
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      // Digits and dots have no letter case and go in as they are: "mp3" becomes "*.[mM][pP]3".
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, DialogDone done) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options.title.c_str(), parent,
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      options.directory ? "_Select" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  // The file takes precedence and is a name inside start_folder: "/data" and "a.txt" give
  // "/data/a.txt", which already tells the chooser the folder.
  if (!options.start_file.empty()) {
    std::string path = options.start_folder + G_DIR_SEPARATOR_S + options.start_file;
    gtk_file_chooser_set_filename(chooser, path.c_str());
  } else if (!options.start_folder.empty()) {
    gtk_file_chooser_set_current_folder(chooser, options.start_folder.c_str());
  }
  add_filters(chooser, options.filters);
  show(dialog, std::move(done));
}

void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, DialogDone done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!options.suggested_name.empty()) gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
  add_filters(chooser, options.filters);
  show(dialog, std::move(done));
}

}  // namespace quarn::host::gtk
