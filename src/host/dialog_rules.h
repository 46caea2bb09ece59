#pragma once

#include <string>
#include <vector>

#include "host/host_engine.h"

namespace quarn::host {

// The rules every engine's file dialogs share, applied by the core before it asks the
// engine for a dialog, so that no engine decides them again.

// The filters a dialog offers, in the order given: an extension loses a leading "*." or
// "." ("*.img", ".img" -> "img"); "*" or an empty extension matches every file and then
// stands alone in its filter; a filter with no extension matches nothing and is left out;
// a filter without a name is named by its patterns ("*.img, *.bin", "*").
std::vector<FileFilter> dialog_filters(const std::vector<FileFilter>& filters);

// The extension a save dialog adds to a name typed without one: the first filter's first
// extension, "" when there is none or it matches every file. Takes filters as
// dialog_filters() gives them.
std::string default_extension(const std::vector<FileFilter>& filters);

// Where an open dialog starts for the page's default path: an existing folder is the
// folder to show; an existing file is selected in its folder; anything else (a path that
// does not exist, "") gives no start.
struct DialogStart {
  std::string folder;  // "" for the engine's default
  std::string file;    // a file name in `folder` to select; "" for none
};
DialogStart dialog_start(const std::string& default_path);

}  // namespace quarn::host
