#include "base/diagnostic_logger.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(DiagnosticLogger, ReadsLevelNamesInAnyCase) {
  const std::pair<const char*, std::optional<LogLevel>> cases[] = {
      {"trace", LogLevel::Trace}, {"DEBUG", LogLevel::Debug},  {"Info", LogLevel::Info},
      {"warn", LogLevel::Warn},   {"warning", LogLevel::Warn}, {"error", LogLevel::Error},
      {"off", LogLevel::Off},     {"", std::nullopt},          {"verbose", std::nullopt},
  };
  for (const auto& [text, level] : cases) EXPECT_EQ(parse_log_level(text), level) << text;
}

TEST(DiagnosticLogger, FormatsOneLinePerRecordInUtc) {
  using namespace std::chrono;
  auto when = sys_days{year{2026} / 12 / 15} + hours{16} + minutes{20} + seconds{1} + milliseconds{42};
  EXPECT_EQ(format_log_line(when, LogLevel::Info, "host", "window main opened"),
            "[2026-12-15 16:20:01.042 INFO  host] window main opened");
  EXPECT_EQ(format_log_line(when, LogLevel::Error, "app", "x"), "[2026-12-15 16:20:01.042 ERROR app] x");
}

TEST(DiagnosticLoggerDeathTest, ASecondInstallIsFatal) {
  EXPECT_DEATH(
      {
        install_logger();
        install_logger();
      },
      "already installed");
}

}  // namespace
}  // namespace quarn
