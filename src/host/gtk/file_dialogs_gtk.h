#pragma once

#include <gtk/gtk.h>

#include <string>

#include "host/host_engine.h"

namespace quarn::host::gtk {

// GTK's native file choosers, shown without blocking the event loop; `done` gets the
// chosen paths, none when cancelled.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, DialogDone done);
// Asks before replacing an existing file.
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, DialogDone done);

// The glob matching `extension` in any letter case ("img" -> "*.[iI][mM][gG]"); "*" matches all.
std::string extension_pattern(const std::string& extension);

}  // namespace quarn::host::gtk
