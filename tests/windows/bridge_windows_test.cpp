// The real dispatcher and command bodies, as bridge-driver.exe, with the simulated tool
// as quarn.exe beside it: what the application does on Windows, short of the window.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/app_identity.h"
#include "platform/paths.h"
#include "windows_test_support.h"

namespace quarn::windows_test {
namespace {

using namespace std::chrono_literals;

const std::string kBurnArgs[] = {"-p", "TVLM300", "-i", "C:\\img dir\\a \"b\"\\", "--batch_num", "1"};

// An installation folder with a space in its name: bridge-driver.exe, and quarn.exe when asked.
class Installation {
 public:
  explicit Installation(bool with_tool = true) {
    fs::create_directories(folder());
    fs::copy_file(QUARN_BRIDGE_DRIVER, driver());
    if (with_tool) fs::copy_file(QUARN_SIMULATOR, folder() / "quarn.exe");
    fs::create_directories(work());
  }
  fs::path folder() const { return dir_.path() / "quarn gui"; }
  fs::path driver() const { return folder() / "bridge-driver.exe"; }
  // The working directory the driver is started in (logs and drivers live below it).
  fs::path work() const { return dir_.path() / "work dir"; }

 private:
  TempDir dir_{"install"};
};

const Json* answer_of(const std::vector<Json>& lines, int id) {
  for (const Json& line : lines) {
    if (line.contains("id") && line["id"] == id) return &line;
  }
  return nullptr;
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

TEST(RunQuarn, RelaysEveryLineThenTheExitCodeThenAnswers) {
  ScopedEnv env;
  env.set(L"QUARN_SIM_STEP_MS", "1").set(L"QUARN_SIM_FAIL", "1");
  Installation install;
  DriverSession driver(install.driver(), install.work());
  ASSERT_TRUE(driver.started());
  std::vector<std::string> args(std::begin(kBurnArgs), std::end(kBurnArgs));
  driver.call(1, "run_quarn", {{"args", args}});
  std::vector<Json> lines = driver.until_answer(1);

  ASSERT_EQ(lines.back().value("ok", Json()), "quarn started successfully") << lines.back().dump();
  std::vector<std::string> logs = burn_logs(lines);
  ASSERT_GE(logs.size(), 3u);
  // The tool saw each argument exactly as given (its first line echoes its argv).
  EXPECT_EQ(logs.front(), "[INFO] argv: " + Json(args).dump() + "\n");
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const std::string& l) { return l.back() == '\r'; }))
      << "progress lines rewritten in place keep their CR";
  EXPECT_TRUE(std::any_of(logs.begin(), logs.end(),
                          [](const std::string& l) { return l.find("Status: FAILED\n") != std::string::npos; }));
  EXPECT_EQ(logs.back(), "Process terminated, exit code: 1");
  EXPECT_EQ(driver.exit_code(), 0u);
}

TEST(RunQuarn, MissingToolFailsWithTheSystemsTextAndEmitsNothing) {
  Installation install(false);
  DriverSession driver(install.driver(), install.work());
  driver.call(1, "run_quarn", {{"args", Json::array()}});
  std::vector<Json> lines = driver.until_answer(1);
  // Besides the answer only the driver's own diagnostic line ("Received args: []").
  EXPECT_EQ(burn_logs(lines), std::vector<std::string>{});
  std::string error = lines.back().value("error", "");
  EXPECT_EQ(error.rfind("Failed to spawn quarn process: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("Failed to spawn quarn process: ").size());
}

// Two burns at once, then one stop through taskkill ends both; each run relays its own
// end and answers after it.
TEST(StopQuarn, TaskkillEndsEveryRunningTool) {
  ScopedEnv env;
  env.set(L"QUARN_SIM_HANG", "1");
  Installation install;
  DriverSession driver(install.driver(), install.work());
  std::vector<std::string> args(std::begin(kBurnArgs), std::end(kBurnArgs));
  driver.call(1, "run_quarn", {{"args", args}});
  driver.call(2, "run_quarn", {{"args", args}});
  std::vector<Json> lines;
  int hanging = 0;
  while (hanging < 2) {
    auto line = driver.next(30s);
    ASSERT_TRUE(line) << "the tools did not start";
    lines.push_back(*line);
    // The in-place progress line before it may share its burst: match the end only.
    std::string payload = line->value("payload", "");
    if (payload.ends_with("boards stopped answering\n")) ++hanging;
  }
  driver.call(3, "stop_quarn");
  for (int answers = 0; answers < 3;) {
    auto line = driver.next(60s);
    ASSERT_TRUE(line) << "not every invocation answered";
    lines.push_back(*line);
    if (line->contains("id")) ++answers;
  }

  const Json* stop = answer_of(lines, 3);
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->value("ok", Json()), "quarn.exe was forcefully stopped: Success: Process terminated via taskkill")
      << stop->dump();
  std::vector<std::string> logs = burn_logs(lines);
  EXPECT_TRUE(contains(logs, "[System] Process terminated via taskkill"));
  EXPECT_TRUE(contains(logs, "[WARNING][System] quarn.exe terminated successfully"));
  // Each run relays its end (the code of a killed process differs between systems).
  auto ends = std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.rfind("Process terminated, exit code: ", 0) == 0; });
  EXPECT_EQ(ends, 2);
  for (int id : {1, 2}) {
    const Json* run = answer_of(lines, id);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->value("ok", Json()), "quarn started successfully");
  }
  EXPECT_EQ(driver.exit_code(), 0u);
}

TEST(StopQuarn, WithoutARunningToolFails) {
  Installation install;
  DriverSession driver(install.driver(), install.work());
  driver.call(1, "stop_quarn");
  std::vector<Json> lines = driver.until_answer(1);
  std::string error = lines.back().value("error", "");
  // taskkill's own complaint (and the stream it uses) differs between Windows and Wine.
  EXPECT_EQ(error.rfind("Failed to stop process: Error: taskkill command failed", 0), 0u) << lines.back().dump();
  std::vector<std::string> logs = burn_logs(lines);
  ASSERT_EQ(logs.size(), 1u) << lines.front().dump();
  EXPECT_EQ(logs[0].rfind("[ERROR] Failed to terminate quarn.exe: Error: taskkill command failed", 0), 0u);
}

TEST(OpenLogDirectory, CreatesLogsUnderTheWorkingDirectory) {
  Installation install;
  {
    DriverSession driver(install.driver(), install.work());
    driver.call(1, "open_log_directory");
    std::vector<Json> lines = driver.until_answer(1);
    EXPECT_EQ(lines.back().dump(), R"({"id":1,"ok":null})");
    EXPECT_EQ(driver.exit_code(), 0u);
    end_children_named(driver.process_id(), L"explorer.exe");
  }
  EXPECT_TRUE(fs::is_directory(install.work() / "logs"));
  EXPECT_FALSE(fs::exists(install.folder() / "logs"));

  TempDir other("logs-file");
  write_bytes(other.path() / "logs", "a file");
  DriverSession driver(install.driver(), other.path());
  driver.call(2, "open_log_directory");
  std::vector<Json> lines = driver.until_answer(2);
  std::string error = lines.back().value("error", "");
  EXPECT_EQ(error.rfind("create log directory failed: ", 0), 0u) << lines.back().dump();
  EXPECT_GT(error.size(), std::string("create log directory failed: ").size());
}

// The file lives in the roaming application-data folder (the same one %APPDATA% names).
// The prefix's real folder is used, so an earlier file is put back afterwards.
TEST(Language, StoredInTheRoamingApplicationDataFolder) {
  wchar_t appdata[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"APPDATA", appdata, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_EQ(platform::user_config_root(), fs::path(std::wstring(appdata, n)));
  const fs::path folder = fs::path(std::wstring(appdata, n)) / kAppIdentifier;
  const fs::path file = folder / "user_language.json";
  const bool had_folder = fs::exists(folder);
  const std::optional<std::string> earlier = fs::exists(file) ? std::optional(read_bytes(file)) : std::nullopt;
  std::error_code ignored;
  fs::remove(file, ignored);

  Installation install;
  DriverSession driver(install.driver(), install.work());
  driver.call(1, "load_language");
  EXPECT_EQ(driver.until_answer(1).back().value("ok", Json()), "en");
  driver.call(2, "save_language", {{"lang", "zh-CN"}});
  EXPECT_EQ(driver.until_answer(2).back().dump(), R"({"id":2,"ok":null})");
  EXPECT_EQ(read_bytes(file), R"({"lang":"zh-CN"})");
  driver.call(3, "load_language");
  EXPECT_EQ(driver.until_answer(3).back().value("ok", Json()), "zh-CN");
  driver.call(4, "save_language", {{"lang", "a\"b\\c 中"}});
  driver.until_answer(4);
  driver.call(5, "load_language");
  EXPECT_EQ(driver.until_answer(5).back().value("ok", Json()), "a\"b\\c 中");

  if (earlier) {
    write_bytes(file, *earlier);
  } else {
    fs::remove(file, ignored);
    if (!had_folder) fs::remove(folder, ignored);
  }
}

// Ports come from HARDWARE\DEVICEMAP\SERIALCOMM in the registry's order, unsorted. The
// test adds two values of its own and takes them out again.
TEST(ListSerialPorts, NamesFromTheSerialcommKeyInItsOrder) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring ten = L"\\Device\\QuarnTest10";
  const std::wstring three = L"\\Device\\QuarnTest3";
  const wchar_t com10[] = L"COM10";
  const wchar_t com3[] = L"COM3";
  RegSetValueExW(key, ten.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com10), sizeof com10);
  RegSetValueExW(key, three.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(com3), sizeof com3);

  Installation install;
  DriverSession driver(install.driver(), install.work());
  driver.call(1, "list_serial_ports");
  Json answer = driver.until_answer(1).back();
  RegDeleteValueW(key, ten.c_str());
  RegDeleteValueW(key, three.c_str());
  RegCloseKey(key);

  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  std::vector<std::string> ports = answer["ok"].get<std::vector<std::string>>();
  auto at10 = std::find(ports.begin(), ports.end(), "COM10");
  auto at3 = std::find(ports.begin(), ports.end(), "COM3");
  ASSERT_NE(at10, ports.end()) << answer.dump();
  ASSERT_NE(at3, ports.end()) << answer.dump();
  EXPECT_LT(at10, at3);
}

// The CH341 row runs its installer program from the working directory's drivers folder
// and judges it by its exit code; its standard error is GBK without a mark.
TEST(InstallDriver, InstallerProgramExitCodeAndGbkStandardError) {
  const std::string name = "usb to serial driver (ch341)";
  struct Case {
    bool present;
    std::string exit;
    std::string err;
    Json expected;  // {"ok": ...} or {"error": ...}
  };
  const std::vector<Case> cases = {
      {true, "0", "", {{"ok", "Driver installation successful"}}},
      {true, "1", "", {{"error", "系统命令执行失败: "}}},
      {true, "3", "\xC7\xFD\xB6\xAF\xB0\xB2\xD7\xB0\xCA\xA7\xB0\xDC\r\n", {{"error", "系统命令执行失败: 驱动安装失败\r\n"}}},
  };
  Installation install;
  fs::path installer = install.work() / "drivers" / "CH34x_Install_Windows_v3_4.EXE";
  fs::create_directories(installer.parent_path());
  fs::copy_file(self_path(), installer);
  for (const Case& c : cases) {
    ScopedEnv env;
    env.set(kHelperVariable, "program").set(L"QUARN_HELPER_EXIT", c.exit).set(L"QUARN_HELPER_STDERR_HEX", to_hex(c.err))
        .set(L"QUARN_HELPER_STDOUT_HEX", to_hex("discarded output\r\n"));
    DriverSession driver(install.driver(), install.work());
    driver.call(1, "install_driver", {{"driverName", name}});
    Json answer = driver.until_answer(1).back();
    answer.erase("id");
    EXPECT_EQ(answer, c.expected) << "exit " << c.exit;
  }

  fs::remove(installer);
  DriverSession driver(install.driver(), install.work());
  driver.call(2, "uninstall_driver", {{"driverName", "USB to Serial Driver (CH341)"}});
  std::string error = driver.until_answer(2).back().value("error", "");
  EXPECT_EQ(error.rfind("系统命令执行失败: ", 0), 0u) << error;
  EXPECT_GT(error.size(), std::string("系统命令执行失败: ").size()) << "the system's text follows";
}

// The WinUSB row starts its script through cmd.exe /C in a console of its own and
// answers at once; the script runs on by itself.
TEST(InstallDriver, BatchScriptStartsThroughCmdInItsOwnConsole) {
  Installation install;
  fs::path scripts = install.work() / "drivers" / "solmara_winusb";
  write_bytes(scripts / "install_driver.bat", "@echo off\r\necho installed> \"%~dp0installed.txt\"\r\n");
  write_bytes(scripts / "uninstall_driver.bat", "@echo off\r\necho removed> \"%~dp0removed.txt\"\r\n");
  DriverSession driver(install.driver(), install.work());
  driver.call(1, "install_driver", {{"driverName", "USB Driver (ADB, Fastboot, DFU)"}});
  EXPECT_EQ(driver.until_answer(1).back().value("ok", Json()), "Driver installation successful");
  // One console at a time: Wine sometimes stalls creating two at once.
  EXPECT_TRUE(eventually([&] { return fs::exists(scripts / "installed.txt"); })) << "the install script did not run";
  driver.call(2, "uninstall_driver", {{"driverName", "USB Driver (ADB, Fastboot, DFU)"}});
  EXPECT_EQ(driver.until_answer(2).back().value("ok", Json()), "Driver uninstallation successful");
  EXPECT_TRUE(eventually([&] { return fs::exists(scripts / "removed.txt"); })) << "the uninstall script did not run";
}

// pnputil is found the way CreateProcessW finds a bare name, the application's folder
// first: a stand-in there prints a driver store listing in GBK with Chinese labels.
TEST(ScanDrivers, DecodesAndParsesGbkPnputilOutput) {
  const std::string listing =
      "Microsoft PnP 工具\r\n\r\n"
      "发布名称:     oem7.inf\r\n原始名称:     ch341ser.inf\r\n提供程序名称: WCH.CN\r\n"
      "类名称:       端口 (COM 和 LPT)\r\n驱动程序版本: 01/30/2019 3.5.2019.1\r\n签名者名称:   Microsoft\r\n\r\n"
      "发布名称:     oem9.inf\r\n原始名称:     dfu_winusb.inf\r\n提供程序名称: Someone Else\r\n"
      "驱动程序版本: 1.0\r\n";
  // The same text in code page 936 (every character above is in GBK).
  int wide_size = MultiByteToWideChar(CP_UTF8, 0, listing.data(), static_cast<int>(listing.size()), nullptr, 0);
  std::wstring wide(wide_size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, listing.data(), static_cast<int>(listing.size()), wide.data(), wide_size);
  int gbk_size = WideCharToMultiByte(936, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  std::string gbk(gbk_size, '\0');
  WideCharToMultiByte(936, 0, wide.data(), wide_size, gbk.data(), gbk_size, nullptr, nullptr);
  ASSERT_NE(gbk, listing);

  Installation install;
  fs::copy_file(self_path(), install.folder() / "pnputil.exe");
  ScopedEnv env;
  env.set(kHelperVariable, "program").set(L"QUARN_HELPER_STDOUT_HEX", to_hex(gbk)).set(L"QUARN_HELPER_EXIT", "0");
  DriverSession driver(install.driver(), install.work());
  driver.call(1, "scan_drivers");
  Json answer = driver.until_answer(1).back();
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"].size(), 2u);
  EXPECT_EQ(answer["ok"].value("USB to Serial Driver (CH341)", Json()), "01/30/2019 3.5.2019.1");
  EXPECT_EQ(answer["ok"].value("USB Driver (ADB, Fastboot, DFU)", Json()), "");
}

}  // namespace
}  // namespace quarn::windows_test
