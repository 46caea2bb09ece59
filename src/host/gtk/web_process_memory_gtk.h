#pragma once

#include <webkit2/webkit2.h>

#include <optional>

namespace quarn::host::gtk {

// A web process keeps much of the memory its page has given back until WebKit's memory
// pressure handler asks it to release; by default that happens only above 1.5 GB. A
// progress window that follows a log all day grew about a megabyte a run that way, with
// no more entries, elements or script objects than after the first run. Here every web
// process of the application releases (a full collection, compiled code and caches
// dropped) whenever its own memory is above this many megabytes, which a window's
// working size after some use is: in practice every few seconds. A release takes
// milliseconds and shows nothing.
inline constexpr unsigned kDefaultWebReleaseMb = 64;
// The setting that changes it (a station whose graphics processor makes its pages
// larger may want more): whole megabytes, 32 to 16384.
inline constexpr const char* kWebReleaseSetting = "QUARN_WEB_RELEASE_MB";

// The megabytes of `setting` (the environment variable's text, or null when unset), or
// nothing when it is not a whole number of megabytes within the bounds.
std::optional<unsigned> parse_web_release_mb(const char* setting);

// WebKit's settings for releasing above `release_mb`: never kill a process. The caller
// frees them (webkit_memory_pressure_settings_free).
WebKitMemoryPressureSettings* new_web_memory_settings(unsigned release_mb);

// The settings from the environment (the default, with a warning when the setting is
// unusable), logged once.
WebKitMemoryPressureSettings* web_memory_settings_from_environment();

}  // namespace quarn::host::gtk
