#pragma once

#include <string>
#include <string_view>

#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// What the engine tells the user about a window it keeps going on its own, in the
// interface language `language` ("zh…": Chinese; anything else: English).

// Added to a frame's title while its page does not answer.
std::string not_responding_title(std::string_view title, std::string_view language);
// The question the user answers to reload a page that does not answer.
std::string not_responding_question(std::string_view language);
// A window's page process ended and the page was loaded again.
std::string page_reloaded_notice(std::string_view title, std::string_view language);
// A window's page process ended again and again: it is left on the runtime's page.
std::string page_given_up_notice(std::string_view title, std::string_view language);
// The browser process ended; the engine made a new one and loaded every window again.
std::string browser_restarted_notice(std::string_view language);
// The browser process ended and no new one could be made (`result`).
std::string browser_lost_notice(HRESULT result, std::string_view language);
// Shown in a window whose web view could not be made (`result`).
std::string view_failed_text(HRESULT result, std::string_view language);

}  // namespace quarn::host::webview2
