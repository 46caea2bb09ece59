/*
 * Checks on real files in a temporary folder that read_utf8_file returns either the exact text or
 * a fault, and that file names survive the conversion between UTF-8 text and paths.
 */
#include "text/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace quarn {
namespace {

using testing::TempDir;

TEST(ReadUtf8File, TextOrTheFault) {
  TempDir dir;
  dir.write("plain.json", "{\"a\":\"\xe4\xb8\xad\"}\r\n");
  dir.write("empty.json", "");
  // A lone E9 opens a three-byte sequence that the quote breaks off; the next file ends one byte
  // short of a whole character.
  dir.write("latin1.json", "{\"a\":\"\xe9\"}");
  dir.write("cut.json", "ok\xe4\xb8");
  std::filesystem::create_directories(dir.path() / "folder.json");
  struct Case {
    const char* name;
    std::string expected;  // the text, or "error: " + the fault
  };
  // The CR LF must come back unchanged, and an empty file is a success with empty text, not a
  // fault.
  const std::vector<Case> cases = {
      {"plain.json", "{\"a\":\"\xe4\xb8\xad\"}\r\n"},
      {"empty.json", ""},
      {"latin1.json", "error: the file is not valid UTF-8 text"},
      {"cut.json", "error: the file is not valid UTF-8 text"},
      {"missing.json", "error: No such file or directory"},
      {"folder.json", "error: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::string> text = read_utf8_file(dir.path() / c.name);
    EXPECT_EQ(text ? *text : "error: " + text.error(), c.expected);
  }
}

TEST(PathText, RoundTripsUtf8Names) {
  TempDir dir;
  const std::string name = "\xe5\x9b\xbe\xe5\x83\x8f gpt.json";  // 图像 gpt.json
  // TempDir::write builds the path without path_from_text, so finding the file checks that
  // conversion independently.
  const std::filesystem::path file = dir.write(name, "{}");
  EXPECT_TRUE(path_exists(dir.path() / path_from_text(name)));
  EXPECT_EQ(path_text(file.filename()), name);
  EXPECT_FALSE(path_exists(dir.path() / "absent"));
}

}  // namespace
}  // namespace quarn
