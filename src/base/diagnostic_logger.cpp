#include "base/diagnostic_logger.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace quarn {
namespace {

std::atomic<bool> installed{false};
std::atomic<LogLevel> threshold{LogLevel::Off};
std::mutex output_mutex;

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Trace:
      return "TRACE";
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Info:
      return "INFO ";
    case LogLevel::Warn:
      return "WARN ";
    case LogLevel::Error:
      return "ERROR";
    case LogLevel::Off:
      break;
  }
  return "OFF  ";
}

}  // namespace

std::optional<LogLevel> parse_log_level(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "trace") return LogLevel::Trace;
  if (lower == "debug") return LogLevel::Debug;
  if (lower == "info") return LogLevel::Info;
  if (lower == "warn" || lower == "warning") return LogLevel::Warn;
  if (lower == "error") return LogLevel::Error;
  if (lower == "off") return LogLevel::Off;
  return std::nullopt;
}

std::string format_log_line(std::chrono::system_clock::time_point when, LogLevel level, std::string_view target,
                            std::string_view message) {
  // The calendar of the standard library: no gmtime_r, which not every platform has.
  using namespace std::chrono;
  const auto day = floor<days>(when);
  const year_month_day date{day};
  const hh_mm_ss time{floor<milliseconds>(when - day)};
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02u %02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
  std::string line = "[";
  line += stamp;
  line += ' ';
  line += level_name(level);
  line += ' ';
  line += target;
  line += "] ";
  line += message;
  return line;
}

void install_logger() {
  if (installed.exchange(true)) {
    std::fprintf(stderr, "fatal: the diagnostic logger is already installed\n");
    std::fflush(stderr);
    std::abort();
  }
  LogLevel level = LogLevel::Info;
  if (const char* configured = std::getenv("QUARN_LOG")) {
    if (auto parsed = parse_log_level(configured)) level = *parsed;
  }
  threshold = level;
}

void log(LogLevel level, std::string_view target, std::string_view message) {
  if (level == LogLevel::Off || level < threshold.load()) return;
  std::string line = format_log_line(std::chrono::system_clock::now(), level, target, message);
  std::lock_guard lock(output_mutex);
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace quarn
