/*
 * Checks saving and loading of the interface language, a one-member JSON file in the user's
 * configuration folder. Tests write through save_language() or put raw bytes in place, then read
 * back through load_language() or look at the file directly. An absent file means the default
 * "en", whereas a file that exists but cannot be understood is an error and is left untouched. One
 * test runs loads and saves together to show that replacement is atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/language.h"
#include "support/test_files.h"
#include "support/text_match.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;

class LanguageFile : public ::testing::Test {
 protected:
  void put(const std::string& content) { testing::write_file(file_, content); }
  std::string content() const { return testing::read_file(file_); }
  // These three members are built in the order they are declared, each from the one before, so
  // they must not be reordered. The folder of file_ is not created here, which gives a test a
  // fresh profile.
  testing::TempDir temp_{"lang"};
  const fs::path root_ = temp_.path();
  const fs::path file_ = root_ / "com.tavexa.quarn.gui" / "user_language.json";
};

// The language code, or the fault's text.
std::string text_of(const Result<std::string>& answer) { return answer ? *answer : answer.error(); }

TEST_F(LanguageFile, FreshProfileAnswersEnAndCreatesNothing) {
  Result<std::string> answer = load_language(file_);
  EXPECT_TRUE(answer.ok());
  EXPECT_EQ(text_of(answer), "en");
  EXPECT_FALSE(fs::exists(file_.parent_path()));
}

TEST_F(LanguageFile, SaveCreatesTheFolderAndACompactFile) {
  ASSERT_TRUE(save_language(file_, "zh-CN").ok());
  EXPECT_EQ(content(), R"({"lang":"zh-CN"})");
  // The size proves that nothing follows the object, not even a line break: two braces, 6 for
  // "lang" with quotes, 1 for the colon and 7 for "zh-CN" with quotes make 16.
  EXPECT_EQ(fs::file_size(file_), 16u);
  EXPECT_EQ(text_of(load_language(file_)), "zh-CN");
  // Replacing leaves exactly the new content and no temporary file beside it.
  ASSERT_TRUE(save_language(file_, "en").ok());
  EXPECT_EQ(content(), R"({"lang":"en"})");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(file_.parent_path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"user_language.json"}));
}

TEST_F(LanguageFile, RoundTripsAnyText) {
  // Quotes, backslashes and line breaks are stored escaped, while Chinese characters stay as plain
  // UTF-8. An empty code is kept as empty and does not turn into the default.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\"b\\c", R"({"lang":"a\"b\\c"})"},
      {"", R"({"lang":""})"},
      {"中文\n", "{\"lang\":\"中文\\n\"}"},
  };
  for (const auto& [lang, stored] : cases) {
    SCOPED_TRACE(stored);
    ASSERT_TRUE(save_language(file_, lang).ok());
    EXPECT_EQ(content(), stored);
    Result<std::string> answer = load_language(file_);
    EXPECT_TRUE(answer.ok());
    EXPECT_EQ(text_of(answer), lang);
  }
}

TEST_F(LanguageFile, SaveFailuresKeepTheOldFile) {
  // The folder that should hold the file is a regular file: nothing can be created.
  put(R"({"lang":"zh-CN"})");
  const fs::path blocked = root_ / "blocker" / "user_language.json";
  std::ofstream(root_ / "blocker") << "x";
  EXPECT_EQ(save_language(blocked, "en").error(), "Not a directory");

  // The target is a folder: the rename fails, the temporary file is removed.
  const fs::path folder_target = root_ / "dir" / "user_language.json";
  // The inner folder makes the target a folder that is not empty, which a rename cannot replace.
  fs::create_directories(folder_target / "inner");
  EXPECT_FALSE(save_language(folder_target, "en").ok());
  // The one entry left is the target folder itself; a forgotten temporary file would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "dir"), fs::directory_iterator()), 1);
  EXPECT_EQ(content(), R"({"lang":"zh-CN"})");
}

TEST_F(LanguageFile, LoadFailuresAreTheFaultsText) {
  struct Case {
    const char* title;
    std::string content;
    std::string error;  // exact, or a prefix when it ends with '*'
  };
  // Columns count from 1. {"language":"zh-CN"} is 20 characters long, so the missing field is
  // reported at its closing brace; in the duplicate case column 19 is the closing quote of the
  // second "lang". An empty file is an error, unlike an absent one.
  const std::vector<Case> cases = {
      {"empty file", "",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input*"},
      {"member named language", R"({"language":"zh-CN"})", "missing field `lang` at line 1, column 20"},
      {"lang twice", R"({"lang":"en","lang":"zh-CN"})", "duplicate field `lang` at line 1, column 19"},
      {"lang not a string", "{\"x\":1,\n\"lang\":5}", "invalid type for field `lang`: expected a string at line 2*"},
      {"lang an object", R"({"lang":{"v":"en"}})", "invalid type for field `lang`: expected a string at line 1*"},
      {"not an object", R"(["en"])", "invalid type: expected an object with a string field `lang` at line 1, column 1"},
      {"a bare string", R"("en")", "invalid type: expected an object with a string field `lang` at line 1*"},
      {"trailing content", R"({"lang":"en"} x)", "parse error at line 1, column 15: *"},
      {"byte-order mark", "\xEF\xBB\xBF{\"lang\":\"en\"}", "parse error at line 1, column 1: *"},
      {"not UTF-8", "{\"lang\":\"\xE9\"}", "the file is not valid UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    put(c.content);
    Result<std::string> answer = load_language(file_);
    EXPECT_FALSE(answer.ok());
    EXPECT_TRUE(testing::matches_text(text_of(answer), c.error));
    EXPECT_EQ(content(), c.content);  // never rewritten by a load
  }
}

TEST_F(LanguageFile, AcceptedShapes) {
  // Other members are ignored, and a lang nested inside one of them neither supplies the value nor
  // counts as a duplicate. A code such as "fr" is returned without being checked against a list.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"lang":"en","theme":"dark"})", "en"},
      {" \n{ \"other\" : {\"lang\": 1, \"x\": {\"lang\": 2}}, \"lang\" : \"zh-CN\" }\n\t", "zh-CN"},
      {R"({"lang":"fr"})", "fr"},
  };
  for (const auto& [text, lang] : cases) {
    SCOPED_TRACE(text);
    put(text);
    Result<std::string> answer = load_language(file_);
    EXPECT_TRUE(answer.ok()) << text_of(answer);
    EXPECT_EQ(text_of(answer), lang);
  }
}

TEST_F(LanguageFile, AFolderInPlaceOfTheFile) {
  fs::create_directories(file_);
  Result<std::string> answer = load_language(file_);
  EXPECT_FALSE(answer.ok());
  EXPECT_EQ(text_of(answer), "Is a directory");
}

// A save replaces the file in one step: a load running at the same time sees the old or
// the new content, never an empty or half-written file.
TEST_F(LanguageFile, LoadsDuringSavesAlwaysSeeAWholeFile) {
  // The file must exist before the reader starts, because a load without a file also answers "en"
  // and would not show what is being tested.
  ASSERT_TRUE(save_language(file_, "en").ok());
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::string first_bad;
  std::thread reader([&] {
    while (!done) {
      Result<std::string> answer = load_language(file_);
      // The two contents differ greatly in length, 2 against 200 characters, so a cut or mixed
      // file would show up as a parse error or a third text.
      if (!answer.ok() || (text_of(answer) != "en" && text_of(answer) != std::string(200, 'z'))) {
        if (bad++ == 0) first_bad = text_of(answer);
      }
    }
  });
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(save_language(file_, i % 2 ? "en" : std::string(200, 'z')).ok());
  }
  // The flag has to be set before join(), since the reader loops until it sees it. After the join
  // first_bad can be read without a lock.
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0) << first_bad;
}

TEST(LanguageFilePath, InTheIdentifierFolderOfTheUserConfigRoot) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because the pointer from getenv may no longer be valid after setenv.
  // Afterwards old serves just to tell a variable that was unset from one that was empty.
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/quarn-xdg-probe", 1);
  EXPECT_EQ(language_file_path().value(), fs::path("/tmp/quarn-xdg-probe/com.tavexa.quarn.gui/user_language.json"));
  if (old) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

}  // namespace
}  // namespace quarn
