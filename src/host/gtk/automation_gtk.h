#pragma once

namespace quarn::host {
class AutomationEngine;
}

namespace quarn::host::gtk {

class GtkEngine;

// Lets a WebDriver session drive the application (the automation build only): each new
// browsing context of a session gets the window `automation` hands out. Call after the
// engine has started, before the event loop runs.
void enable_automation(GtkEngine& engine, AutomationEngine& automation);

}  // namespace quarn::host::gtk
