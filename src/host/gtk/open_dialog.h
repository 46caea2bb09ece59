#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "bridge/command.h"

namespace quarn::host::gtk {

// Shows the native open dialog for {directory, multiple, filters: [{name, extensions}],
// title?, defaultPath?} without blocking the event loop. `done` receives a path, a list
// of paths (multiple), null when cancelled, or the argument error.
void show_open_dialog(GtkWindow* parent, const Json& args, std::function<void(CommandResult)> done);

// The glob matching `extension` in any letter case ("img" -> "*.[iI][mM][gG]"); "*" matches all.
std::string extension_pattern(const std::string& extension);

}  // namespace quarn::host::gtk
