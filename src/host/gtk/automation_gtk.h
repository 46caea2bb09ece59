#pragma once

namespace quarn::host {
class HostCore;
}

namespace quarn::host::gtk {

class GtkEngine;

// Lets a WebDriver session drive the application (the automation build only): the
// session's first browsing context is the main window, later ones are new windows. Call
// after the engine has started, before the event loop runs.
void enable_automation(GtkEngine& engine, HostCore& core);

}  // namespace quarn::host::gtk
