#include "host/gtk/web_process_memory_gtk.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

namespace quarn::host::gtk {
namespace {

TEST(WebProcessMemory, TheSettingIsWholeMegabytesWithinBounds) {
  struct Case {
    const char* setting;
    std::optional<unsigned> expected;
  };
  const Case cases[] = {
      {nullptr, std::nullopt}, {"", std::nullopt},       {"100", 100u},         {"32", 32u},
      {"16384", 16384u},       {"31", std::nullopt},     {"16385", std::nullopt}, {"0", std::nullopt},
      {"-100", std::nullopt},  {"100MB", std::nullopt},  {" 100", std::nullopt}, {"1e3", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_web_release_mb(c.setting), c.expected) << (c.setting ? c.setting : "unset");
}

TEST(WebProcessMemory, AFullReleaseAtTheSettingALighterOneBelowItNeverAKill) {
  for (unsigned mb : {32u, 100u, 16384u}) {
    WebKitMemoryPressureSettings* settings = new_web_memory_settings(mb);
    const double limit = webkit_memory_pressure_settings_get_memory_limit(settings);
    const double strict = webkit_memory_pressure_settings_get_strict_threshold(settings);
    const double conservative = webkit_memory_pressure_settings_get_conservative_threshold(settings);
    EXPECT_NEAR(limit * strict, mb, 1) << mb;
    EXPECT_LT(conservative, strict) << mb;
    EXPECT_GT(limit * conservative, 0.7 * mb) << mb;
    EXPECT_EQ(webkit_memory_pressure_settings_get_kill_threshold(settings), 0) << mb;
    EXPECT_LE(webkit_memory_pressure_settings_get_poll_interval(settings), 5) << mb;
    webkit_memory_pressure_settings_free(settings);
  }
}

TEST(WebProcessMemory, AnUnusableSettingFallsBackToTheDefault) {
  struct Case {
    const char* setting;
    unsigned expected;
  };
  const Case cases[] = {{nullptr, kDefaultWebReleaseMb}, {"250", 250}, {"lots", kDefaultWebReleaseMb}};
  for (const Case& c : cases) {
    if (c.setting) setenv(kWebReleaseSetting, c.setting, 1);
    else unsetenv(kWebReleaseSetting);
    WebKitMemoryPressureSettings* settings = web_memory_settings_from_environment();
    EXPECT_NEAR(webkit_memory_pressure_settings_get_memory_limit(settings) *
                    webkit_memory_pressure_settings_get_strict_threshold(settings),
                c.expected, 1)
        << (c.setting ? c.setting : "unset");
    webkit_memory_pressure_settings_free(settings);
  }
  unsetenv(kWebReleaseSetting);
}

}  // namespace
}  // namespace quarn::host::gtk
