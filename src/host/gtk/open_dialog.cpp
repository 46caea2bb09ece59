/*
 * Shows a native GTK file or folder chooser built from JSON arguments and reports the choice
 * through a callback. show_open_dialog checks the filters, fills the chooser and returns while it
 * is still open. A heap-allocated DialogRequest carries the callback to on_response, which closes
 * the dialog, calls done and frees the request.
 */
#include "host/gtk/open_dialog.h"

#include <cctype>
#include <memory>
#include <string>

namespace quarn::host::gtk {
namespace {

struct DialogRequest {
  GtkFileChooserNative* dialog;
  bool multiple;
  std::function<void(CommandResult)> done;
};

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
  // Takes back ownership of the request allocated in show_open_dialog, so it is freed on return,
  // after done has run.
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(native));
    Json paths = Json::array();
    for (GSList* item = files; item; item = item->next) paths.push_back(static_cast<const char*>(item->data));
    g_slist_free_full(files, g_free);
    // The shape follows the request, not the number of files: one picked file gives ["/a"] with
    // multiple and "/a" without.
    if (request->multiple) {
      answer = std::move(paths);
    } else if (!paths.empty()) {
      answer = paths.front();
    }
  }
  // Destroying closes the dialog; the unref then drops the reference obtained from
  // gtk_file_chooser_native_new.
  gtk_native_dialog_destroy(native);
  g_object_unref(native);
  request->done(CommandResult::success(std::move(answer)));
}

// Anything but the boolean true counts as false, so 1 or "true" does not switch an option on.
bool flag(const Json& args, const char* name) {
  auto found = args.find(name);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

// Each letter becomes a class of its two cases and other plain characters stay, so "tar.7z" gives
// "*.[tT][aA][rR].7[zZ]". Glob characters are bracketed to match literally: "a*" gives
// "*.[aA][*]".
std::string extension_pattern(const std::string& extension) {
  if (extension.empty() || extension == "*") return "*";
  std::string pattern = "*.";
  // Unsigned, because std::isalpha and its relatives are undefined for negative char values, which
  // bytes above 127 can be.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void show_open_dialog(GtkWindow* parent, const Json& args, std::function<void(CommandResult)> done) {
  bool directory = flag(args, "directory");
  bool multiple = flag(args, "multiple");
  auto filters = args.find("filters");
  // Checked before the dialog exists, so a refusal has nothing to release; done then runs inside
  // this call. Null counts as no filters.
  if (filters != args.end() && !filters->is_null() && !filters->is_array()) {
    done(CommandResult::failure("dialog.open: filters must be a list"));
    return;
  }
  std::string title = directory ? "Select Folder" : "Open File";
  if (auto given = args.find("title"); given != args.end() && given->is_string()) title = given->get<std::string>();

  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent, directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      directory ? "_Select" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  if (auto start = args.find("defaultPath"); start != args.end() && start->is_string()) {
    std::string path = start->get<std::string>();
    // An existing folder is opened, an existing file is preselected, and a path that does not
    // exist is ignored.
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
      gtk_file_chooser_set_filename(chooser, path.c_str());
    }
  }
  if (filters != args.end() && filters->is_array()) {
    for (const Json& filter : *filters) {
      if (!filter.is_object()) continue;
      GtkFileFilter* file_filter = gtk_file_filter_new();
      if (auto name = filter.find("name"); name != filter.end() && name->is_string()) {
        gtk_file_filter_set_name(file_filter, name->get<std::string>().c_str());
      }
      if (auto extensions = filter.find("extensions"); extensions != filter.end() && extensions->is_array()) {
        for (const Json& extension : *extensions) {
          if (extension.is_string()) gtk_file_filter_add_pattern(file_filter, extension_pattern(extension).c_str());
        }
      }
      gtk_file_chooser_add_filter(chooser, file_filter);  // takes the floating reference
    }
  }
  auto* request = new DialogRequest{dialog, multiple, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace quarn::host::gtk
