/*
 * Runs the glob that extension_pattern builds through fnmatch and checks which file names it
 * accepts.
 */
#include "host/gtk/file_dialogs_gtk.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

namespace quarn::host::gtk {
namespace {

TEST(FileDialogFilter, MatchesItsExtensionInAnyLetterCaseAndNothingElse) {
  struct Case {
    const char* extension;
    const char* name;
    bool matches;
  };
  // The brackets in "a[1]" must be taken literally: it matches x.a[1], whereas an unescaped
  // pattern would match x.a1.
  const Case cases[] = {
      {"img", "boot.img", true},    {"img", "BOOT.IMG", true}, {"img", "boot.Img", true},
      {"img", "boot.imgx", false},  {"img", "bootimg", false}, {"img", "boot.img.bak", false},
      {"tar.gz", "a.TAR.gz", true}, {"tar.gz", "a.gz", false}, {"json", "k2_gpt.json", true},
      {"*", "anything", true},      {"", "anything", true},    {"a[1]", "x.a[1]", true},
      {"a[1]", "x.a1", false},      {"7z", "x.7Z", true},      {"7z", "x.7z", true},
  };
  for (const Case& c : cases) {
    std::string pattern = extension_pattern(c.extension);
    // fnmatch returns 0 for a match. Without flags it respects letter case, so the pattern itself
    // has to accept both cases.
    EXPECT_EQ(fnmatch(pattern.c_str(), c.name, 0) == 0, c.matches)
        << c.extension << " / " << c.name << " via " << pattern;
  }
}

}  // namespace
}  // namespace quarn::host::gtk
