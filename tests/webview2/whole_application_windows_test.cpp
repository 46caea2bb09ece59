// quarn-gui.exe itself under Wine, with the page player (page_player/) as its
// WebView2Loader.dll and the simulated tool as quarn.exe beside it; and without a loader
// or a runtime, where it must say so and end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/webview2/webview2_sdk.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2::testing {
namespace {

namespace fs = std::filesystem;

#ifdef QUARN_GUI_EXE

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An installation folder with a space in its name, and what the application printed.
class Installation {
 public:
  explicit Installation(const char* name, bool with_loader) {
    folder_ = fs::temp_directory_path() / (std::string("quarn-gui app ") + name);
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "work");
    fs::copy_file(QUARN_GUI_EXE, exe());
    fs::copy_file(QUARN_SIMULATOR, folder_ / "quarn.exe");
    if (with_loader) fs::copy_file(QUARN_PAGE_PLAYER, folder_ / "WebView2Loader.dll");
  }
  ~Installation() {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path exe() const { return folder_ / "quarn-gui.exe"; }
  fs::path report() const { return folder_ / "player-report.txt"; }
  fs::path output() const { return folder_ / "output.txt"; }

  // Runs the application to its end; its exit code, or nothing when it had to be ended.
  std::optional<DWORD> run() {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileW(output().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + exe().wstring() + L"\"";
    BOOL started = CreateProcessW(exe().c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  (folder_ / "work").c_str(), &startup, &process);
    CloseHandle(out);
    if (!started) return std::nullopt;
    CloseHandle(process.hThread);
    // A cap for a hung application, not a measure of speed.
    std::optional<DWORD> code;
    if (WaitForSingleObject(process.hProcess, 90 * 1000) == WAIT_OBJECT_0) {
      DWORD exit_code = 0;
      GetExitCodeProcess(process.hProcess, &exit_code);
      code = exit_code;
    } else {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hProcess);
    return code;
  }

 private:
  fs::path folder_;
};

void set_env(const wchar_t* name, const wchar_t* value) { SetEnvironmentVariableW(name, value); }

class WholeApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    set_env(L"QUARN_HOST_NO_MESSAGE_BOX", L"1");
    set_env(L"QUARN_SIM_STEP_MS", L"1");
    set_env(L"QUARN_SIM_HANG", nullptr);
    set_env(L"QUARN_PLAYER_NO_RUNTIME", nullptr);
    // With its drive: the application runs in a folder of another drive.
    set_env(L"QUARN_PLAYER_ENTRY", fs::absolute(QUARN_UI_ENTRY).make_preferred().c_str());
  }
  void TearDown() override {
    for (const wchar_t* name : {L"QUARN_HOST_NO_MESSAGE_BOX", L"QUARN_SIM_STEP_MS", L"QUARN_PLAYER_NO_RUNTIME",
                                L"QUARN_PLAYER_ENTRY", L"QUARN_PLAYER_REPORT"})
      set_env(name, nullptr);
  }
};

TEST_F(WholeApplication, BurnsThreeBoardsThenTheProgressWindowsCloseStopsAHangingRun) {
  Installation install("burn", true);
  set_env(L"QUARN_PLAYER_REPORT", install.report().c_str());
  std::optional<DWORD> code = install.run();
  std::string output = read_file(install.output());
  ASSERT_TRUE(code) << "the application did not end\n" << read_file(install.report()) << output;
  EXPECT_EQ(read_file(install.report()), "PASS\n") << output;
  EXPECT_EQ(*code, 0u) << output;
  EXPECT_NE(output.find("last window closed, exiting"), std::string::npos) << output;
}

TEST_F(WholeApplication, WithoutALoaderOrARuntimeItSaysSoAndEnds) {
  struct Case {
    const char* name;
    bool with_loader;  // the page player, answering as a machine without the runtime
    const char* says;
  };
  const Case cases[] = {
      {"no loader", false, "WebView2Loader.dll is missing"},
      {"no runtime", true, "Microsoft Edge WebView2 Runtime, which is not installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installation install(c.name, c.with_loader);
    set_env(L"QUARN_PLAYER_NO_RUNTIME", c.with_loader ? L"1" : nullptr);
    std::optional<DWORD> code = install.run();
    std::string output = read_file(install.output());
    ASSERT_TRUE(code) << "the application did not end\n" << output;
    EXPECT_EQ(*code, 1u) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_NE(output.find("fatal: the window host cannot start: "), std::string::npos) << output;
  }
}

#endif  // QUARN_GUI_EXE

}  // namespace
}  // namespace quarn::host::webview2::testing
