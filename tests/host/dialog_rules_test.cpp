// The rules every engine's file dialogs share.
#include "host/dialog_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_files.h"

namespace quarn::host {
namespace {

TEST(DialogRules, FiltersKeepTheirOrderDropWhatMatchesNothingAndAlwaysHaveAName) {
  struct Case {
    const char* what;
    std::vector<FileFilter> given;
    std::vector<FileFilter> offered;
  };
  // Only the leading part of a pattern is dropped, so tar.gz keeps its inner dot. One * among the
  // extensions replaces the others: img, *, bin becomes * alone. A filter without extensions
  // disappears, which moves later filters to a lower index.
  const Case cases[] = {
      {"as given", {{"Images", {"img", "bin"}}, {"Text", {"txt"}}}, {{"Images", {"img", "bin"}}, {"Text", {"txt"}}}},
      {"leading *. and . are dropped",
       {{"Images", {"*.img", ".bin", "tar.gz"}}},
       {{"Images", {"img", "bin", "tar.gz"}}}},
      {"* matches all and stands alone", {{"All", {"img", "*", "bin"}}}, {{"All", {"*"}}}},
      {"an empty extension matches all", {{"All", {""}}}, {{"All", {"*"}}}},
      {"*.* is not all files", {{"Dotted", {"*.*"}}}, {{"Dotted", {"*"}}}},
      {"no extension: left out", {{"Nothing", {}}, {"Images", {"img"}}}, {{"Images", {"img"}}}},
      {"no name: named by its patterns",
       {{"", {"img", "bin"}}, {"", {"*"}}},
       {{"*.img, *.bin", {"img", "bin"}}, {"*", {"*"}}}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<FileFilter> offered = dialog_filters(c.given);
    // The loop below indexes both lists, so different sizes must end the test here.
    ASSERT_EQ(offered.size(), c.offered.size()) << c.what;
    for (std::size_t i = 0; i < offered.size(); ++i) {
      EXPECT_EQ(offered[i].name, c.offered[i].name) << c.what;
      EXPECT_EQ(offered[i].extensions, c.offered[i].extensions) << c.what;
    }
  }
}

TEST(DialogRules, TheDefaultExtensionIsTheFirstFiltersFirstUnlessItMatchesAll) {
  const std::pair<std::vector<FileFilter>, const char*> cases[] = {
      {{{"Text", {"txt", "log"}}, {"All", {"*"}}}, "txt"},
      {{{"All", {"*"}}, {"Text", {"txt"}}}, ""},
      {{}, ""},
  };
  // The filters go through dialog_filters first, as default_extension is tested on cleaned
  // extensions. With Text first, txt wins over log; with All first, the txt of the later filter is
  // not taken instead.
  for (const auto& [filters, extension] : cases) EXPECT_EQ(default_extension(dialog_filters(filters)), extension);
}

TEST(DialogRules, ADefaultPathStartsInItsFolderOrSelectsItsFile) {
  const quarn::testing::TempDir dir("dialog-rules");
  const std::filesystem::path& root = dir.path();
  std::filesystem::create_directories(root / "images");
  // The temporary stream closes at the end of this statement, so boot.img is on disk before
  // dialog_start looks for it.
  std::ofstream(root / "images" / "boot.img") << "x";
  const std::string folder = (root / "images").string();

  struct Case {
    std::string path;
    std::string folder;
    std::string file;
  };
  // missing.img and nowhere are never created. The first has a parent folder that exists and the
  // second has not, so a missing file and a missing folder are covered separately.
  const Case cases[] = {
      {folder, folder, ""},
      {(root / "images" / "boot.img").string(), folder, "boot.img"},
      {(root / "images" / "missing.img").string(), "", ""},
      {(root / "nowhere" / "boot.img").string(), "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    DialogStart start = dialog_start(c.path);
    EXPECT_EQ(start.folder, c.folder) << c.path;
    EXPECT_EQ(start.file, c.file) << c.path;
  }
}

}  // namespace
}  // namespace quarn::host
