#include "host/diagnostic_logger.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace quarn::host {
namespace {

std::atomic<bool> installed{false};
std::atomic<LogLevel> threshold{LogLevel::Off};
// Held across the write and the flush, so that lines from different threads do not mix.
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
  // Names are padded to five characters so that the targets line up.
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
  auto since_epoch = when.time_since_epoch();
  std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
  char millis_text[8];
  std::snprintf(millis_text, sizeof millis_text, ".%03d", static_cast<int>(millis));
  std::string line = "[";
  line += stamp;
  line += millis_text;
  line += ' ';
  line += level_name(level);
  line += ' ';
  line += target;
  line += "] ";
  line += message;
  return line;
}

void install_logger() {
  // The exchange tests and sets in one step, so of two simultaneous callers exactly one goes on
  // and the other aborts the process.
  if (installed.exchange(true)) {
    std::fprintf(stderr, "fatal: the diagnostic logger is already installed\n");
    std::fflush(stderr);
    std::abort();
  }
  // Info stays in force when QUARN_LOG is unset or holds a word that parse_log_level does not
  // know.
  LogLevel level = LogLevel::Info;
  if (const char* configured = std::getenv("QUARN_LOG")) {
    if (auto parsed = parse_log_level(configured)) level = *parsed;
  }
  threshold = level;
}

void log(LogLevel level, std::string_view target, std::string_view message) {
  // The comparison depends on the order in which LogLevel declares its values. Off is a threshold
  // only, so a message logged at Off is dropped whatever the setting.
  if (level == LogLevel::Off || level < threshold.load()) return;
  // Formatting happens before the lock is taken, which keeps other threads waiting only for the
  // output itself.
  std::string line = format_log_line(std::chrono::system_clock::now(), level, target, message);
  std::lock_guard lock(output_mutex);
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace quarn::host
