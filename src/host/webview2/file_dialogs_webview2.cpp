/*
 * Shows the shell's open and save dialogs and hands the chosen paths back as UTF-8. A run creates
 * the dialog object, adds flags to its defaults, sets the title, filters and starting place,
 * blocks in Show and then reads the result. The callback runs before the function returns, on the
 * same thread, and gets an empty list after a cancel or a failure. COM must already be initialized
 * on the calling thread, since nothing here does it.
 */
#include "host/webview2/file_dialogs_webview2.h"

#include <shobjidl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/diagnostic_logger.h"
#include "host/webview2/com_object.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {
namespace {

// The core's filters (dialog_rules.h: named, each with an extension) as the dialog's:
// {"img", "bin"} -> "*.img;*.bin"; {"*"} -> "*.*". Windows matches extensions in any
// letter case.
struct FilterSpecs {
  // Owns the text that specs points into, as patterns does: neither may change or go away while
  // specs is in use.
  std::vector<std::wstring> names;
  std::vector<std::wstring> patterns;
  std::vector<COMDLG_FILTERSPEC> specs;
};

// Works in two passes, storing all strings before taking any c_str(). A pointer taken while the
// vectors still grow could dangle, because a reallocation moves short strings that keep their
// characters inside the object.
void fill_specs(const std::vector<FileFilter>& filters, FilterSpecs& out) {
  for (const FileFilter& filter : filters) {
    std::wstring pattern;
    for (const std::string& extension : filter.extensions) {
      if (!pattern.empty()) pattern += L';';
      pattern += extension == "*" ? L"*.*" : L"*." + platform::to_wide(extension);
    }
    // A filter without extensions adds neither a name nor a pattern, so index i means the same
    // filter in both vectors.
    if (pattern.empty()) continue;
    out.names.push_back(platform::to_wide(filter.name));
    out.patterns.push_back(pattern);
  }
  for (std::size_t i = 0; i < out.names.size(); ++i)
    out.specs.push_back({out.names[i].c_str(), out.patterns[i].c_str()});
}

// Null when the shell cannot make an item of the path, for example because the folder no longer
// exists. The HRESULT is dropped, so the caller has to test the pointer.
ComPtr<IShellItem> shell_item(const std::filesystem::path& path) {
  ComPtr<IShellItem> item;
  SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(item.put()));
  return item;
}

// Empty when the shell gives no file system path for the item; both dialogs then leave it out of
// their result.
std::string item_path(IShellItem* item) {
  CoString path;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put()))) return {};
  return platform::to_utf8(path.get());
}

// Title, filters, and the folder the dialog starts in with a file to select.
void prepare(IFileDialog* dialog, const std::string& title, const FilterSpecs& filters, const std::string& folder,
             const std::string& file) {
  if (!title.empty()) dialog->SetTitle(platform::to_wide(title).c_str());
  if (!filters.specs.empty()) dialog->SetFileTypes(static_cast<UINT>(filters.specs.size()), filters.specs.data());
  if (!folder.empty()) {
    // A start folder that is gone is no error: the dialog opens where it would have without one.
    if (auto item = shell_item(std::filesystem::path(platform::to_wide(folder)))) dialog->SetFolder(item.get());
  }
  if (!file.empty()) dialog->SetFileName(platform::to_wide(file).c_str());
}

}  // namespace

void run_open_dialog(HWND owner, const OpenDialogOptions& options, const DialogDone& done) {
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(dialog.put())))) {
    log(LogLevel::Error, "host", "the open dialog cannot be shown");
    done({});
    return;
  }
  FILEOPENDIALOGOPTIONS flags = 0;
  // SetOptions replaces the whole set, so the defaults are read first and the new flags are added
  // to them.
  dialog->GetOptions(&flags);
  // Restricts the choice to items in the file system, the kind item_path can name.
  flags |= FOS_FORCEFILESYSTEM;
  if (options.directory) flags |= FOS_PICKFOLDERS;
  if (options.multiple) flags |= FOS_ALLOWMULTISELECT;
  dialog->SetOptions(flags);
  FilterSpecs filters;
  // Extensions say nothing about folders: when picking one, the filters stay empty and prepare
  // skips SetFileTypes.
  if (!options.directory) fill_specs(options.filters, filters);
  prepare(dialog.get(), options.title, filters, options.start_folder, options.start_file);

  std::vector<std::string> chosen;
  if (SUCCEEDED(dialog->Show(owner))) {
    ComPtr<IShellItemArray> items;
    if (SUCCEEDED(dialog->GetResults(items.put())) && items) {
      DWORD count = 0;
      items->GetCount(&count);
      for (DWORD i = 0; i < count; ++i) {
        ComPtr<IShellItem> item;
        if (SUCCEEDED(items->GetItemAt(i, item.put())) && item) {
          std::string path = item_path(item.get());
          if (!path.empty()) chosen.push_back(std::move(path));
        }
      }
    }
  }
  done(std::move(chosen));  // cancelled (ERROR_CANCELLED) or failed: nothing chosen
}

void run_save_dialog(HWND owner, const SaveDialogOptions& options, const DialogDone& done) {
  ComPtr<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              reinterpret_cast<void**>(dialog.put())))) {
    log(LogLevel::Error, "host", "the save dialog cannot be shown");
    done({});
    return;
  }
  FILEOPENDIALOGOPTIONS flags = 0;
  dialog->GetOptions(&flags);
  // With the overwrite flag the dialog itself asks before it accepts the name of an existing file.
  dialog->SetOptions(flags | FOS_FORCEFILESYSTEM | FOS_OVERWRITEPROMPT);
  FilterSpecs filters;
  fill_specs(options.filters, filters);
  prepare(dialog.get(), options.title, filters, {}, options.suggested_name);
  // The dialog appends this extension to a name typed without one.
  if (!options.default_extension.empty())
    dialog->SetDefaultExtension(platform::to_wide(options.default_extension).c_str());
  std::vector<std::string> chosen;
  if (SUCCEEDED(dialog->Show(owner))) {
    ComPtr<IShellItem> item;
    if (SUCCEEDED(dialog->GetResult(item.put())) && item) {
      std::string path = item_path(item.get());
      if (!path.empty()) chosen.push_back(std::move(path));
    }
  }
  done(std::move(chosen));
}

}  // namespace quarn::host::webview2
