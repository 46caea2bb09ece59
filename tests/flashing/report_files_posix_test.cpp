#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "flashing/burn_report.h"
#include "flashing/save_text_file.h"
#include "support/test_files.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using quarn::testing::read_file;
using quarn::testing::TempDir;
using quarn::testing::write_file;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(SaveTextFile, WritesOrFailsWithoutLeavingAnything) {
  struct Case {
    const char* name;
    std::string target;  // relative to the test's folder; "" for an empty path
    std::string error;   // "" for success
  };
  const std::vector<Case> cases = {
      {"a new file", "new.txt", ""},
      {"an existing file is replaced", "old.txt", ""},
      {"a name with non-ASCII letters", "日志.txt", ""},
      {"a missing folder", "missing/log.txt", "save text file failed: No such file or directory"},
      {"a folder", "folder", "save text file failed: Is a directory"},
      {"below a file", "old.txt/log.txt", "save text file failed: Not a directory"},
      {"an empty path", "", "save text file failed: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.path() / "old.txt", "old content\n");
    fs::create_directories(dir.path() / "folder" / "inside");
    const std::set<std::string> before = names_in(dir.path());
    const std::string path = c.target.empty() ? "" : (dir.path() / c.target).string();
    const std::string text = "line 1\n第二行\n\nlast";

    CommandResult answer = save_text_file(path, text);
    if (c.error.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer.value(), nullptr);
      EXPECT_EQ(read_file(dir.path() / c.target), text);
      std::set<std::string> expected = before;
      expected.insert(c.target);
      EXPECT_EQ(names_in(dir.path()), expected) << "a temporary file stayed";
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error(), c.error);
      EXPECT_EQ(names_in(dir.path()), before);
      EXPECT_EQ(names_in(dir.path() / "folder"), std::set<std::string>{"inside"});
      EXPECT_EQ(read_file(dir.path() / "old.txt"), "old content\n");
    }
  }
}

// A write that fails half-way (here the process's file size limit, as a full disk would)
// onto an existing file: the old file keeps its content, no temporary file stays.
TEST(SaveTextFile, AFailedWriteKeepsTheOldFile) {
  TempDir dir;
  const fs::path target = dir.path() / "saved.txt";
  write_file(target, "old content\n");
  const std::string text(256 * 1024, 'x');

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;
  // Beyond the limit a write fails with EFBIG instead of ending the process.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Nothing else is written while the limit holds: failures are reported after.
  CommandResult answer = save_text_file(target.string(), text);
  const bool restored = setrlimit(RLIMIT_FSIZE, &before) == 0;
  sigaction(SIGXFSZ, &previous, nullptr);
  ASSERT_TRUE(restored);

  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "save text file failed: File too large");
  // Its start is enough to tell: a write onto the file itself would have put x's there.
  EXPECT_EQ(read_file(target).substr(0, 64), "old content\n");
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"saved.txt"}) << "a temporary file stayed";
}

// Saving over a file must not let more users read it than before: the new file takes
// no group or others permission that the old one lacked. A new file gets the usual ones.
TEST(SaveTextFile, ReplacingAFileKeepsItAsPrivateAsItWas) {
  using fs::perms;
  // The usual mask, whatever the test runner's; given back however the test ends.
  struct Mask {
    mode_t previous = umask(022);
    ~Mask() { umask(previous); }
  } mask;
  struct Case {
    const char* name;
    perms old;    // the existing file's permissions
    perms after;  // the saved file's
  };
  const std::vector<Case> cases = {
      {"a private file", perms::owner_read | perms::owner_write, perms::owner_read | perms::owner_write},
      {"readable by its group", perms::owner_read | perms::owner_write | perms::group_read,
       perms::owner_read | perms::owner_write | perms::group_read},
      {"an ordinary file", perms::owner_read | perms::owner_write | perms::group_read | perms::others_read,
       perms::owner_read | perms::owner_write | perms::group_read | perms::others_read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir.path() / "saved.txt";
    write_file(target, "old content\n");
    fs::permissions(target, c.old);
    CommandResult answer = save_text_file(target.string(), "new content\n");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(read_file(target), "new content\n");
    EXPECT_EQ(fs::status(target).permissions() & perms::all, c.after);
  }
  TempDir dir;
  ASSERT_TRUE(save_text_file((dir.path() / "new.txt").string(), "x").ok());
  EXPECT_EQ(fs::status(dir.path() / "new.txt").permissions() & perms::all,
            perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

std::tm local(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(WriteBurnReport, NamesTheFileAfterTheTimeAndNeverReplacesOne) {
  TempDir dir;
  const fs::path logs = dir.path() / "logs" / "nested";
  const std::tm end = local(2025, 3, 1, 9, 5, 7);
  const std::vector<BurnReportRow> rows = {{1, "COM3", "", "ab", "emmc", "success", "s", "f", "1.0"}};
  std::vector<std::string> answers;
  for (int i = 0; i < 3; ++i) {
    CommandResult answer = write_burn_report_into(logs, rows, end);
    ASSERT_TRUE(answer.ok()) << answer.error();
    answers.push_back(answer.value().get<std::string>());
  }
  EXPECT_EQ(answers, (std::vector<std::string>{(logs / "burn-20250301-090507.csv").string(),
                                               (logs / "burn-20250301-090507-2.csv").string(),
                                               (logs / "burn-20250301-090507-3.csv").string()}));
  EXPECT_EQ(names_in(logs), (std::set<std::string>{"burn-20250301-090507.csv", "burn-20250301-090507-2.csv",
                                                   "burn-20250301-090507-3.csv"}));
  EXPECT_EQ(read_file(answers[2]), burn_report_csv(rows));

  // A later second takes its own name again.
  CommandResult later = write_burn_report_into(logs, rows, local(2025, 12, 31, 23, 59, 59));
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later.value(), (logs / "burn-20251231-235959.csv").string());
}

TEST(WriteBurnReport, LogFolderThatIsAFile) {
  TempDir dir;
  write_file(dir.path() / "logs", "not a folder");
  CommandResult answer = write_burn_report_into(dir.path() / "logs", {}, local(2025, 3, 1, 9, 5, 7));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().rfind("create log directory failed: ", 0), 0u) << answer.error();
  EXPECT_EQ(read_file(dir.path() / "logs"), "not a folder");
}

}  // namespace
}  // namespace quarn
