#include "host/gtk/web_process_memory_gtk.h"

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/diagnostic_logger.h"

namespace quarn::host::gtk {
namespace {

constexpr unsigned kMinimumMb = 32;
constexpr unsigned kMaximumMb = 16384;
// WebKit's levels are fractions of a limit: the full release at half of it, the lighter
// one (caches only) at three quarters of that. Polled every 2 s, not WebKit's 30: what a
// page leaves behind has to be released while it is fresh. Released once it had piled
// up (a level of 100 MB polled every 10 s), it was no longer given back, and the
// progress window's process went on growing past the level.
constexpr double kStrictFraction = 0.5;
constexpr double kConservativeFraction = 0.375;
constexpr double kPollSeconds = 2;

}  // namespace

std::optional<unsigned> parse_web_release_mb(const char* setting) {
  if (!setting) return std::nullopt;
  std::string_view text(setting);
  unsigned mb = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mb);
  if (error != std::errc() || end != text.data() + text.size() || mb < kMinimumMb || mb > kMaximumMb)
    return std::nullopt;
  return mb;
}

WebKitMemoryPressureSettings* new_web_memory_settings(unsigned release_mb) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, static_cast<guint>(release_mb / kStrictFraction));
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeFraction);
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictFraction);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, kPollSeconds);
  return settings;
}

WebKitMemoryPressureSettings* web_memory_settings_from_environment() {
  const char* setting = std::getenv(kWebReleaseSetting);
  std::optional<unsigned> mb = parse_web_release_mb(setting);
  if (setting && !mb) {
    log(LogLevel::Warn, "host",
        std::string(kWebReleaseSetting) + " is not a whole number of megabytes from " + std::to_string(kMinimumMb) +
            " to " + std::to_string(kMaximumMb) + ": " + std::to_string(kDefaultWebReleaseMb) + " is used");
  }
  unsigned release = mb.value_or(kDefaultWebReleaseMb);
  log(LogLevel::Info, "host", "web processes release memory they hold beyond " + std::to_string(release) + " MB");
  return new_web_memory_settings(release);
}

}  // namespace quarn::host::gtk
