#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace quarn::host::gtk {

// Keeps `view` on the application's documents: a link, a dropped file or a script that
// leads anywhere else is refused, and pages cannot open windows of their own. `origin`
// must outlive `view`.
void refuse_foreign_navigation(WebKitWebView* view, const std::string& origin);

}  // namespace quarn::host::gtk
