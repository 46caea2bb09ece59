#include "host/origin_policy.h"

#include <gtest/gtest.h>

namespace quarn::host {
namespace {

TEST(ApplicationUri, AcceptsOnlyTheApplicationsOwnOrigin) {
  const std::pair<const char*, bool> embedded[] = {
      {"quarn://app", true},
      {"quarn://app/", true},
      {"quarn://app/log-window?batch_num=2&locale=en", true},
      {"quarn://app#top", true},
      {"quarn://app?x", true},
      {"quarn://app.evil/", false},
      {"quarn://app@evil/", false},
      {"quarn://application/", false},
      {"quarn://other/", false},
      {"QUARN://APP/", false},
      {"http://localhost:3000/", false},
      {"file:///etc/hostname", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, expected] : embedded) EXPECT_EQ(is_application_uri(uri, kEmbeddedOrigin), expected) << uri;

  const std::pair<const char*, bool> dev[] = {
      {"http://localhost:3000/", true},
      {"http://localhost:3000", true},
      {"http://localhost:30000/", false},
      {"http://localhost:3000.evil/", false},
      {"http://localhost:3000@evil/", false},
      {"https://localhost:3000/", false},
      {"quarn://app/", false},
  };
  for (const auto& [uri, expected] : dev) EXPECT_EQ(is_application_uri(uri, kDevServerOrigin), expected) << uri;
  EXPECT_FALSE(is_application_uri("quarn://app/", ""));
}

TEST(WindowUrl, ResolvesRoutesAgainstTheOriginAndRefusesOtherPlaces) {
  struct Case {
    const char* url;
    const char* resolved;  // nullptr: refused
  };
  const Case cases[] = {
      {"/", "quarn://app/"},
      {"", "quarn://app/"},
      {"/log-window?batch_num=2&locale=en", "quarn://app/log-window?batch_num=2&locale=en"},
      {"log-window?batch_num=1", "quarn://app/log-window?batch_num=1"},
      {"quarn://app/settings", "quarn://app/settings"},
      {"//evil.example/x", nullptr},
      {"https://evil.example/", nullptr},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"quarn://app.evil/", nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    auto resolved = resolve_window_url(c.url, kEmbeddedOrigin, error);
    if (c.resolved) {
      ASSERT_TRUE(resolved.has_value()) << c.url << ": " << error;
      EXPECT_EQ(*resolved, c.resolved);
    } else {
      EXPECT_FALSE(resolved.has_value()) << c.url << " -> " << resolved.value_or("");
      EXPECT_NE(error.find("not part of the application"), std::string::npos) << error;
    }
  }
  std::string error;
  EXPECT_EQ(resolve_window_url("/log-window", kDevServerOrigin, error).value_or(""),
            "http://localhost:3000/log-window");
}

}  // namespace
}  // namespace quarn::host
