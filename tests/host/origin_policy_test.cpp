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

TEST(Navigation, OnlyTheApplicationAndEmptyDocuments) {
  const std::pair<const char*, bool> cases[] = {
      {"quarn://app/log-window?batch_num=2", true},
      {"about:blank", true},
      {"about:srcdoc", true},
      {"about:blank#x", false},
      {"about:config", false},
      {"quarn://app.evil/", false},
      {"https://example.com/", false},
      {"data:text/html,<p>", false},
      {"", false},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(is_navigation_allowed(uri, kEmbeddedOrigin), expected) << uri;
  EXPECT_TRUE(is_navigation_allowed("http://localhost:3000/", kDevServerOrigin));
  EXPECT_FALSE(is_navigation_allowed("quarn://app/", kDevServerOrigin));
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
    auto resolved = resolve_window_url(c.url, kEmbeddedOrigin);
    if (c.resolved) {
      ASSERT_TRUE(resolved) << c.url << ": " << resolved.error();
      EXPECT_EQ(*resolved, c.resolved);
    } else {
      ASSERT_FALSE(resolved) << c.url << " -> " << *resolved;
      EXPECT_EQ(resolved.error(), "window url " + std::string(c.url) + " is not part of the application");
    }
  }
  auto dev = resolve_window_url("/log-window", kDevServerOrigin);
  ASSERT_TRUE(dev);
  EXPECT_EQ(*dev, "http://localhost:3000/log-window");
}

}  // namespace
}  // namespace quarn::host
