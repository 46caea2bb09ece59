/*
 * Checks how a request is matched to an embedded document and how a path's extension selects its
 * MIME type. Each table row is resolved by a fresh AssetCatalog over the same small site, with a
 * callback collecting the diagnostics. The rows pin the order of candidates: the path without
 * query or fragment, then with ".html", then with "/index.html", and last the entry document.
 */
#include "host/asset_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarn::host {
namespace {

// "/guide" exists in both forms so that the order of the two can be seen, while "/about" and
// "/docs" have one form each.
const std::vector<EmbeddedAsset> kSite = {
    {"/index.html", "entry"},     {"/assets/app.js", "js"}, {"/about.html", "about"},
    {"/docs/index.html", "docs"}, {"/guide.html", "guide"}, {"/guide/index.html", "guide dir"},
    {"/logo.svg", "svg"},
};

struct LookupCase {
  const char* request;
  const char* served;
  // True when the path as requested is not in the site and a later candidate is served.
  bool first_lookup_misses;
};

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, ServesTheFirstCandidateThatExists) {
  const LookupCase& c = GetParam();
  std::vector<std::string> diagnostics;
  AssetCatalog catalog(kSite, [&](const std::string& line) { diagnostics.push_back(line); });

  const EmbeddedAsset* asset = catalog.resolve(c.request);

  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->path, c.served);
  if (c.first_lookup_misses) {
    // One line per request, not per candidate: "/log-window" fails in three forms before the entry
    // document is served, yet reports once.
    ASSERT_EQ(diagnostics.size(), 1u);
    // Cuts "/log-window?batch_num=2&locale=en" to "/log-window"; with neither mark present, npos
    // keeps the whole request.
    std::string path(std::string_view(c.request).substr(0, std::string_view(c.request).find_first_of("?#")));
    EXPECT_NE(diagnostics[0].find(path), std::string::npos) << diagnostics[0];
  } else {
    // front() is evaluated only when the expectation fails, that is, when there is a line to show.
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Order, AssetLookup,
    ::testing::Values(LookupCase{"/", "/index.html", false}, LookupCase{"", "/index.html", false},
                      LookupCase{"/index.html", "/index.html", false},
                      LookupCase{"/assets/app.js", "/assets/app.js", false},
                      LookupCase{"/assets/app.js?v=3#x", "/assets/app.js", false},
                      LookupCase{"/?tab=1", "/index.html", false}, LookupCase{"assets/app.js", "/assets/app.js", false},
                      LookupCase{"/about", "/about.html", true},      // path + ".html"
                      LookupCase{"/docs", "/docs/index.html", true},  // path + "/index.html"
                      LookupCase{"/docs/", "/docs/index.html", true},
                      LookupCase{"/guide", "/guide.html", true},       // ".html" comes before "/index.html"
                      LookupCase{"/log-window", "/index.html", true},  // a client-side route
                      LookupCase{"/log-window?batch_num=2&locale=en", "/index.html", true},
                      LookupCase{"/assets/missing.js", "/index.html", true},
                      LookupCase{"/ABOUT", "/index.html", true}));  // paths are case-sensitive

TEST(AssetLookupWithoutEntry, FailsWhenNotEvenTheEntryDocumentExists) {
  const std::vector<EmbeddedAsset> no_entry = {{"/assets/app.js", "js"}};
  int diagnostics = 0;
  AssetCatalog catalog(no_entry, [&](const std::string&) { ++diagnostics; });

  EXPECT_EQ(catalog.resolve("/"), nullptr);
  EXPECT_EQ(catalog.resolve("/log-window"), nullptr);
  ASSERT_NE(catalog.resolve("/assets/app.js"), nullptr);
  EXPECT_EQ(AssetCatalog({}).resolve("/index.html"), nullptr);
  // "/" and "/log-window" add one each; the asset that is found adds none, and the empty catalog
  // above has no callback to count with.
  EXPECT_EQ(diagnostics, 2);
}

TEST(MimeType, FollowsTheExtension) {
  // The extension is matched without regard to case, starts at the last dot (".LICENSE.txt" is
  // text) and must lie in the last path segment, so "/dir.d/file" has none.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-1a2b.js", "text/javascript"},
      {"/assets/index.CSS", "text/css"},
      {"/logo.svg", "image/svg+xml"},
      {"/manifest.json", "application/json"},
      {"/icon.png", "image/png"},
      {"/favicon.ico", "image/x-icon"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/assets/index.js.LICENSE.txt", "text/plain"},
      {"/data.bin", "application/octet-stream"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type_for(path), type) << path;
}

}  // namespace
}  // namespace quarn::host
