// Installer runs and the pnputil scan with real child processes: shell scripts stand in
// for pnputil, cmd.exe and the CH341 installer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/driver_catalog.h"
#include "devices/driver_names.h"
#include "devices/driver_service.h"
#include "support/process_watch.h"
#include "support/release_gate.h"
#include "support/test_files.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;


// Real child processes: fake pnputil, cmd.exe and installer scripts in a temporary folder.
class DriverProcesses : public ::testing::Test {
 protected:
  // PATH is narrowed to the test's own `bin`, so a program that a test does not provide is not
  // found, and the working directory moves to `work`, where the catalogue's relative paths are
  // looked up. Both belong to the whole process, so the old values are saved before either is
  // changed.
  DriverProcesses() {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    saved_cwd_ = fs::current_path();
    ::setenv("PATH", (root_ / "bin").c_str(), 1);
    fs::current_path(root_ / "work");
  }
  // Runs before the members are destroyed, so the process has left the temporary folder by the
  // time `temp_` goes.
  ~DriverProcesses() override {
    fs::current_path(saved_cwd_);
    ::setenv("PATH", saved_path_.c_str(), 1);
  }
  // With PATH narrowed, a body can use only shell built-ins, programs named by their full path,
  // such as /bin/cat, and scripts placed in `bin`.
  void script(const fs::path& path, const std::string& body) { testing::write_file(path, "#!/bin/sh\n" + body, true); }
  fs::path installer() { return root_ / "work/drivers/CH34x_Install_Windows_v3_4.EXE"; }

  // Must stay above `root_`, which is initialised from it.
  testing::TempDir temp_{"drivers"};
  const fs::path root_ = temp_.path();
  std::string saved_path_;
  fs::path saved_cwd_;
};

TEST_F(DriverProcesses, ScanRunsPnputilFromThePath) {
  const fs::path listing = fs::path(QUARN_FIXTURES_DIR) / "drivers" / "enum_zh_gbk.txt";
  // Any argument list other than the single `/enum-drivers` exits without a listing. The right one
  // prints the listing, then adds noise on standard error and exit code 3: the scan must still
  // succeed, as it goes by standard output.
  script(root_ / "bin/pnputil",
         "[ \"$*\" = /enum-drivers ] || exit 9\n/bin/cat '" + listing.string() + "'\necho 'ignored' >&2\nexit 3\n");
  auto records = enumerate_driver_store();
  ASSERT_TRUE(records.ok()) << records.error();
  ASSERT_EQ(records->size(), 4u);
  EXPECT_EQ((*records)[1].driver_version, "06/21/2006 6.1.7600.16385");
}

TEST_F(DriverProcesses, ScanFailures) {
  // No pnputil has been written to `bin` yet, so the start itself fails and the system's reason is
  // passed on.
  auto missing = enumerate_driver_store();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "系统命令执行失败: No such file or directory");

  // A space and line ends alone count as empty output. Neither exit code 5 nor the text on
  // standard error gets into the message.
  script(root_ / "bin/pnputil", "printf ' \\r\\n\\n'\necho 'Access denied' >&2\nexit 5\n");
  auto empty = enumerate_driver_store();
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "系统命令执行失败: pnputil output is empty");
}

TEST_F(DriverProcesses, InstallerJudgedByExitCode) {
  struct Case {
    const char* title;
    std::string body;
    std::optional<std::string> error;
  };
  const std::string gbk = (fs::path(QUARN_FIXTURES_DIR) / "drivers" / "installer_error_gbk.txt").string();
  // Failure is decided by the exit code, and its text comes from standard error alone: "only on
  // stdout" does not appear. In the last case the octal bytes 357 273 277 are the UTF-8 byte order
  // mark EF BB BF; the mark is dropped, while the two spaces after it and the line end stay. No
  // case trims the text.
  const std::vector<Case> cases = {
      {"exit 0", "echo done\nexit 0\n", std::nullopt},
      {"exit 1, silent", "echo only on stdout\nexit 1\n", "系统命令执行失败: "},
      {"exit 2, GBK text kept whole", "/bin/cat '" + gbk + "' >&2\nexit 2\n",
       "系统命令执行失败: 安装失败：找不到设备\r\n"},
      {"UTF-8 mark on standard error", "printf '\\357\\273\\277  bad\\n' >&2\nexit 1\n", "系统命令执行失败:   bad\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    script(installer(), c.body);
    std::ostringstream out;
    // The name is in lower case on purpose: it is matched without regard to case.
    auto error = manage_driver("usb to serial driver (ch341)", DriverOperation::Install, out);
    ASSERT_EQ(!error.ok(), c.error.has_value());
    if (!error) { EXPECT_EQ(error.error(), *c.error); }
    // Expected in the failing cases too: the line is written whatever the installer's exit code.
    EXPECT_EQ(out.str(),
              "Running installer: " + (root_ / "work").string() + "/drivers/CH34x_Install_Windows_v3_4.EXE\n");
  }
}

TEST_F(DriverProcesses, UninstallStartsTheSameInstallerWithoutArguments) {
  // Records the argument count and the path the script was started by, so "0:" followed by the
  // path shows a start without arguments.
  script(installer(), "echo \"$#:$0\" > '" + (root_ / "args").string() + "'\n");
  std::ostringstream out;
  EXPECT_TRUE(manage_driver(kCh341, DriverOperation::Uninstall, out).ok());
  // Read at once, without polling, which works only because the call waits for the installer to
  // finish.
  EXPECT_EQ(testing::read_file(root_ / "args"), "0:" + installer().string() + "\n");
  EXPECT_EQ(out.str(), "Running uninstaller: " + installer().string() + "\n");
}

TEST_F(DriverProcesses, MissingInstallerAndUnknownName) {
  std::ostringstream out;
  auto missing = manage_driver(kCh341, DriverOperation::Install, out);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "系统命令执行失败: No such file or directory");

  // Drops whatever the first call wrote, so the last check speaks of the second call alone.
  out.str("");
  // Case is ignored but a trailing space is not: the name is refused, and the message repeats it
  // with the space.
  auto unknown = manage_driver(kCh341 + " ", DriverOperation::Install, out);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "无效参数: USB to Serial Driver (CH341) ");
  EXPECT_EQ(out.str(), "");  // nothing started
}

TEST_F(DriverProcesses, BatchScriptsStartWithoutWaiting) {
  // The interpreter records its arguments only once the start has returned and the test
  // lets it go on.
  const fs::path record = root_ / "cmd-args";
  // Written only after `manage_driver` has returned. Had the call waited for the script, this file
  // could not have appeared in time, and the record would read "not released" in place of the
  // arguments.
  const fs::path release = root_ / "release";
  script(root_ / "bin/cmd.exe", "if " + testing::released(release) + "; then " +
                                    testing::write_at_once(record, "'%s|' \"$@\"") + "; else " +
                                    testing::write_at_once(record, "'not released'") + "; fi\n");
  // The child runs on its own after the start, so its record has to be waited for. It is read as
  // soon as it exists, so it must appear complete in one step.
  auto recorded = [&] {
    EXPECT_TRUE(testing::within(60s, [&] { return fs::exists(record); }));
    return testing::read_file(record);
  };
  std::ostringstream out;
  // The script itself does not exist: that is never noticed.
  EXPECT_TRUE(manage_driver(kWinUsb, DriverOperation::Install, out).ok());
  testing::write_file(release, "");
  const std::string script_path = (root_ / "work").string() + "/drivers/solmara_winusb/install_driver.bat";
  EXPECT_EQ(out.str(), "Running Bat Script installer: " + script_path + "\n");
  // The shell's printf repeats its format for each argument, so two bars mean exactly two
  // arguments, `/C` and the path; a path split in two would show a third bar.
  EXPECT_EQ(recorded(), "/C|" + script_path + "|");

  out.str("");
  // Both files must go before the second start: an old record would end the wait at once, and an
  // old release would let the script go on before the call returns.
  fs::remove(record);
  fs::remove(release);
  EXPECT_TRUE(manage_driver(kWinUsb, DriverOperation::Uninstall, out).ok());
  testing::write_file(release, "");
  const std::string uninstall_path = (root_ / "work").string() + "/drivers/solmara_winusb/uninstall_driver.bat";
  EXPECT_EQ(out.str(), "Running Bat Script uninstaller: " + uninstall_path + "\n");
  EXPECT_EQ(recorded(), "/C|" + uninstall_path + "|");
}

// Not waiting hides what the batch script does, but not a failure to start the interpreter: with
// no cmd.exe in `bin`, the call reports it.
TEST_F(DriverProcesses, MissingCommandInterpreter) {
  std::ostringstream out;
  auto error = manage_driver(kWinUsb, DriverOperation::Install, out);
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "系统命令执行失败: No such file or directory");
}

TEST(DriverPaths, WorkingDirectoryThenSeparatorThenCataloguePath) {
  EXPECT_EQ(resolve_driver_path("/opt/flasher", std::nullopt, "drivers/solmara_winusb/install_driver.bat"),
            "/opt/flasher/drivers/solmara_winusb/install_driver.bat");
  // The separator is added even after a root that already ends in one, hence the double slash.
  EXPECT_EQ(resolve_driver_path("/", std::nullopt, "drivers/x.EXE"), "//drivers/x.EXE");
}

// Installed files are looked for in the working directory first, then beside the
// executable; a file in neither place is named in the working directory.
TEST(DriverPaths, FoundInTheWorkingDirectoryFirstThenBesideTheExecutable) {
  const std::string script = "drivers/solmara_winusb/install_driver.bat";
  struct Case {
    const char* name;
    bool in_work;
    bool in_app;
    bool app_known;  // the system can name the executable's folder
    bool as_folder;  // the working directory holds a folder of that name, not a file
    const char* expected;  // "work" or "app"
  };
  const Case cases[] = {
      {"only in the working directory", true, false, true, false, "work"},
      {"only beside the executable (a shortcut's working folder)", false, true, true, false, "app"},
      {"in both: the working directory wins", true, true, true, false, "work"},
      {"in neither: named in the working directory", false, false, true, false, "work"},
      {"executable's folder unknown", false, true, false, false, "work"},
      {"a folder of that name in the working directory is no file", false, true, true, true, "app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so no file left by one case can be found by the next.
    testing::TempDir temp("driver-paths");
    const fs::path work = temp.path() / "work", app = temp.path() / "app dir";
    fs::create_directories(work);
    fs::create_directories(app);
    if (c.in_work) temp.write("work/" + script, "@echo off\r\n");
    // Something of the right name exists here but is not a file, so a lookup that tested only for
    // existence would wrongly stop at the working directory.
    if (c.as_folder) fs::create_directories(work / script);
    if (c.in_app) temp.write("app dir/" + script, "@echo off\r\n");
    const std::optional<fs::path> app_dir = c.app_known ? std::optional<fs::path>(app) : std::nullopt;
    // `expected` is a character pointer; making a string of it compares the text and not the
    // addresses.
    const fs::path base = std::string(c.expected) == "app" ? app : work;
    EXPECT_EQ(resolve_driver_path(work, app_dir, script), base.string() + "/" + script);
  }
}

}  // namespace
}  // namespace quarn
