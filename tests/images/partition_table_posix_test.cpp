/*
 * Builds small image folders in a temporary directory, runs read_storage_partitions on them and
 * compares the outcome with fixed texts. A typical test writes a partition description and some
 * image files, calls read(), then checks the returned descriptors or the error; two tests also
 * check the console text that read() leaves in console_. The table tests empty the folder before
 * each row, so rows don't influence each other. The last two tests need no fixture: one formats
 * lists directly, the other reads the sample folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "images/partition_table.h"
#include "support/test_files.h"
#include "support/text_match.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

// GoogleTest constructs a new fixture for each test, so console_ and root_ start fresh there;
// within one test, files written earlier stay until they are removed.
class ImageDir : public ::testing::Test {
 protected:
  fs::path write(const std::string& relative, const std::string& content = "img") {
    return temp_.write(relative, content);
  }
  // Each call uses an empty stream and replaces console_, so a console check refers to the latest
  // call. The text is stored on failure too, which FailureTable relies on.
  Result<std::vector<std::string>> read(const std::string& dir_path) {
    std::ostringstream out;
    Result<std::vector<std::string>> answer = read_storage_partitions(dir_path, out);
    console_ = out.str();
    return answer;
  }
  std::string dir() const { return root_.string(); }

  testing::TempDir temp_{"images"};
  // Must stay below temp_: members are initialised in declaration order, and this one takes its
  // value from temp_.
  const fs::path root_ = temp_.path();
  std::string console_;
};

// Of these four entries gpt and userdata are expected to be filtered out. The two that remain
// cover both forms of fs_type: boot has none, which is reported as null, and system has ext4.
const std::string kFourPartitions = R"({"emmc":{
  "gpt":{"base_name":"gpt"},
  "boot":{"base_name":"boot"},
  "system":{"base_name":"system","fs_type":"ext4"},
  "userdata":{"base_name":"userdata"}}})";

TEST_F(ImageDir, FilterExistenceAndConsole) {
  write("a_gpt.json", kFourPartitions);
  write("boot.img");
  Result<std::vector<std::string>> answer = read(dir());
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Only boot.img was written, so boot reports true and system reports false. A missing image
  // changes the flag but doesn't drop the line.
  const std::vector<std::string> expected = {"boot - base_name: boot - exists: true - fs_type: null",
                                             "system - base_name: system - exists: false - fs_type: ext4"};
  EXPECT_EQ(*answer, expected);
  EXPECT_EQ(console_, "[INFO] Received directory path: " + dir() +
                          "\n[INFO] All extracted partitions: [\n"
                          "    \"boot - base_name: boot - exists: true - fs_type: null\",\n"
                          "    \"system - base_name: system - exists: false - fs_type: ext4\",\n"
                          "]\n");
}

// Each case: the description's text, the files present beside it, the descriptors.
TEST_F(ImageDir, Descriptors) {
  struct Case {
    const char* title;
    std::string description;
    std::vector<std::string> images;
    std::vector<std::string> expected;
  };
  // In the first row misc goes because of its base_name misc_mbr and cache because of its fs_type
  // gpt_fs, although both keys are harmless, so env alone remains. In the third row nand stands
  // first in the text, yet the emmc line is expected first; kernel appears twice because it is in
  // both sections, and ufs contributes nothing.
  const std::vector<Case> cases = {
      {"a match in the base name or fs_type drops the line",
       R"({"emmc":{"misc":{"base_name":"misc_mbr"},"cache":{"base_name":"cache","fs_type":"gpt_fs"},
           "env":{"base_name":"env","fs_type":"raw"}}})",
       {"env.img"},
       {"env - base_name: env - exists: true - fs_type: raw"}},
      {"the filter is case-sensitive",
       R"({"emmc":{"GPT":{"base_name":"UserData"}}})",
       {},
       {"GPT - base_name: UserData - exists: false - fs_type: null"}},
      {"emmc before nand, duplicates kept",
       R"({"nand":{"kernel":{"base_name":"k_nand"}},"emmc":{"kernel":{"base_name":"k"}},"ufs":{"x":{"base_name":"x"}}})",
       {"k.img"},
       {"kernel - base_name: k - exists: true - fs_type: null",
        "kernel - base_name: k_nand - exists: false - fs_type: null"}},
      {"unusable entries are skipped; a non-string fs_type is null",
       R"({"emmc":{"a":{"fs_type":"ext4"},"b":"text","c":{"base_name":5},"d":{"base_name":"d","fs_type":3}},
           "nand":[1]})",
       {"d.img"},
       {"d - base_name: d - exists: true - fs_type: null"}},
      {"a folder named like the image counts as present",
       R"({"emmc":{"boot":{"base_name":"boot"}}})",
       {"boot.img/"},
       {"boot - base_name: boot - exists: true - fs_type: null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // An image left over from an earlier row could turn an expected false into true. remove_all
    // deletes the root itself as well, so it has to be created again before anything is written.
    fs::remove_all(root_);
    fs::create_directories(root_);
    write("part_gpt.json", c.description);
    for (const std::string& image : c.images) {
      if (image.ends_with('/')) {
        fs::create_directories(root_ / image);
      } else {
        write(image);
      }
    }
    Result<std::vector<std::string>> answer = read(dir());
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, c.expected);
  }
}

TEST_F(ImageDir, PathForms) {
  write("images/x_gpt.json", R"({"emmc":{"boot":{"base_name":"boot"}}})");
  write("images/boot.img");
  const std::string images = dir() + "/images";
  // A trailing separator doubles the separator in image paths; the file is still found.
  Result<std::vector<std::string>> answer = read(images + "/");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, (std::vector<std::string>{"boot - base_name: boot - exists: true - fs_type: null"}));
  // The description itself as the argument: images are looked for below the file's path.
  answer = read(images + "/x_gpt.json");
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The image is looked for at images/x_gpt.json/boot.img. Nothing can exist below a regular file,
  // so the flag is false although images/boot.img is there.
  EXPECT_EQ(*answer, (std::vector<std::string>{"boot - base_name: boot - exists: false - fs_type: null"}));
}

TEST_F(ImageDir, ImageLinksAreFollowed) {
  write("d_gpt.json", R"({"emmc":{"a":{"base_name":"a"},"b":{"base_name":"b"}}})");
  write("real.img");
  fs::create_symlink(root_ / "real.img", root_ / "a.img");
  // This link has no target. The link itself is a directory entry, but following it finds nothing,
  // so b must report false while a, whose link leads to real.img, reports true.
  fs::create_symlink(root_ / "nowhere.img", root_ / "b.img");
  Result<std::vector<std::string>> answer = read(dir());
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, (std::vector<std::string>{"a - base_name: a - exists: true - fs_type: null",
                                               "b - base_name: b - exists: false - fs_type: null"}));
}

TEST_F(ImageDir, FirstListedDescriptionIsRead) {
  write("a_gpt.json", R"({"emmc":{"from_a":{"base_name":"a"}}})");
  write("b_gpt.json", R"({"emmc":{"from_b":{"base_name":"b"}}})");
  std::string first;
  // The standard leaves the order of directory_iterator unspecified, so the test asks for the
  // first entry itself instead of assuming a_gpt.json. The folder must not change between this
  // loop and read(), or the two listings could differ.
  for (const auto& entry : fs::directory_iterator(root_)) {
    first = entry.path().filename();
    break;
  }
  Result<std::vector<std::string>> answer = read(dir());
  ASSERT_TRUE(answer.ok());
  ASSERT_EQ(answer->size(), 1u);
  // Both keys are six characters long, so the prefix is enough to tell which description was read.
  EXPECT_EQ((*answer)[0].substr(0, 6), first == "a_gpt.json" ? "from_a" : "from_b");
}

TEST_F(ImageDir, FailureTable) {
  struct Case {
    const char* title;
    std::vector<std::pair<std::string, std::string>> files;  // a name ending in '/' is a folder
    std::string argument;                                    // below the root; "" is the root
    std::string error;                                       // "$" is the root, "*" at the end allows any rest
  };
  const std::vector<Case> cases = {
      {"path does not exist", {}, "missing", "Error: Target path does not exist: $/missing"},
      {"description only in a sub-folder",
       {{"sub/a_gpt.json", "{}"}},
       "",
       "Error: No gpt.json file found under directory: $"},
      {"description name in other case",
       {{"A_GPT.JSON", "{}"}},
       "",
       "Error: No gpt.json file found under directory: $"},
      {"a folder named like a description",
       {{"old_gpt.json/", ""}},
       "",
       "Error: Failed to read GPT file: $/old_gpt.json, reason: Is a directory"},
      {"not UTF-8",
       {{"a_gpt.json", "{\"emmc\":{\"\xFE\":{}}}"}},
       "",
       "Error: Failed to read GPT file: $/a_gpt.json, reason: the file is not valid UTF-8 text"},
      {"not JSON",
       {{"a_gpt.json", "{\"emmc\":\n{,}}"}},
       "",
       "Error: Failed to parse GPT file JSON: $/a_gpt.json, reason: parse error at line 2, column 2: *"},
      {"number out of range",
       {{"a_gpt.json", "{\"emmc\":{\"a\":{\"base_name\":\"a\",\"size\":-1e999}}}"}},
       "",
       "Error: Failed to parse GPT file JSON: $/a_gpt.json, reason: *"},
      {"byte-order mark",
       {{"a_gpt.json", "\xEF\xBB\xBF{}"}},
       "",
       "Error: Failed to parse GPT file JSON: $/a_gpt.json, reason: parse error at line 1, column 1: *"},
      {"ufs only",
       {{"a_gpt.json", R"({"ufs":{"boot":{"base_name":"boot"}}})"}},
       "",
       "Error: No valid partitions found in GPT file: $/a_gpt.json"},
      {"not an object",
       {{"a_gpt.json", R"([{"emmc":{}}])"}},
       "",
       "Error: No valid partitions found in GPT file: $/a_gpt.json"},
      {"everything filtered",
       {{"a_gpt.json", R"({"emmc":{"gpt":{"base_name":"gpt"}}})"}},
       "",
       "Error: No valid partitions found in GPT file: $/a_gpt.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Without this, the folder old_gpt.json would still be present when a later row writes
    // a_gpt.json, and the listing order would decide which of the two is reported.
    fs::remove_all(root_);
    fs::create_directories(root_);
    for (const auto& [name, content] : c.files) {
      if (name.ends_with('/')) {
        fs::create_directories(root_ / name);
      } else {
        write(name, content);
      }
    }
    const std::string argument = c.argument.empty() ? dir() : dir() + "/" + c.argument;
    Result<std::vector<std::string>> answer = read(argument);
    ASSERT_FALSE(answer.ok());
    std::string expected = c.error;
    // Replaces the first "$" only, so a row's error must contain exactly one. With none, find
    // returns npos and replace throws out_of_range.
    expected.replace(expected.find('$'), 1, dir());
    EXPECT_TRUE(testing::matches_text(answer.error(), expected));
    // The final "*" is a wildcard for matches_text, but the console check below is a plain
    // substring search, so it has to go first.
    if (expected.ends_with('*')) expected.pop_back();
    // The console carries the same text as an [ERROR] line.
    const std::string line = "[ERROR] " + expected.substr(std::string("Error: ").size());
    // These two rows print "*gpt.json" on the console but "gpt.json" in the returned error, so
    // they need their own check. The rows are picked by title: renaming one here or in the table
    // alone sends it to the wrong branch.
    if (c.title != std::string("description only in a sub-folder") &&
        c.title != std::string("description name in other case")) {
      EXPECT_NE(console_.find(line), std::string::npos) << console_;
    } else {
      EXPECT_NE(console_.find("[ERROR] No *gpt.json file found under directory: " + dir() + "\n"), std::string::npos);
    }
  }
}

TEST(DescriptorList, ConsoleForm) {
  EXPECT_EQ(format_descriptor_list({}), "[]");
  EXPECT_EQ(format_descriptor_list({"a \"q\" \\ b"}), "[\n    \"a \\\"q\\\" \\\\ b\",\n]");
}

TEST(SampleImages, ShippedDirectoriesAnswer) {
  const fs::path samples = fs::path(QUARN_FIXTURES_DIR) / ".." / ".." / "samples" / "images";
  std::ostringstream out;
  Result<std::vector<std::string>> k2 = read_storage_partitions((samples / "k2").string(), out);
  ASSERT_TRUE(k2.ok()) << k2.error();
  // Both counts are tied to the sample folders: adding or removing a partition there means
  // changing the number here.
  EXPECT_EQ(k2->size(), 5u);
  Result<std::vector<std::string>> tvlm = read_storage_partitions((samples / "tvlm300" / "img_packages").string(), out);
  ASSERT_TRUE(tvlm.ok()) << tvlm.error();
  EXPECT_EQ(tvlm->size(), 7u);
}

}  // namespace
}  // namespace quarn
