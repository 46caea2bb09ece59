#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

enum class LogLevel { Trace, Debug, Info, Warn, Error, Off };

// The level named by `text` ("trace", "debug", "info", "warn", "error", "off"; any
// letter case), or nothing.
std::optional<LogLevel> parse_log_level(std::string_view text);

// "[2026-12-15 16:20:01.042 INFO  host] message" in UTC.
std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level, std::string_view target,
                            std::string_view message);

// Installs the process-wide diagnostic logger: formatted lines on standard output, at the
// level named by the environment variable QUARN_LOG (default "info"). A second install
// ends the process with a fatal error.
void install_logger();

// Writes one line when the logger is installed and `level` passes its filter.
void log(LogLevel level, std::string_view target, std::string_view message);

}  // namespace quarn
