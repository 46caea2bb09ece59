#pragma once

namespace quarn::host::gtk {

class HostCore;

// Lets a WebDriver session drive the application (test builds): the session's first
// browsing context is the main window, later ones are new windows.
void enable_automation(HostCore& core);

}  // namespace quarn::host::gtk
