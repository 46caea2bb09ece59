#pragma once

// Support for the Windows integration tests: temporary folders, the test executable's
// helper modes (a child that echoes its arguments, waits on its input, or plays an
// installer or pnputil), and a session with bridge-driver.exe over pipes.

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/json.h"
#include "platform/command_line_quoting.h"
#include "platform/wide_text_windows.h"
#include "support/test_files.h"

namespace quarn::windows_test {

namespace fs = std::filesystem;
using platform::to_utf8;
using platform::to_wide;

// The environment variable that turns a copy of this executable into a helper program
// (a copy started without arguments, like an installer, has no other way to be told).
inline constexpr const wchar_t* kHelperVariable = L"QUARN_WINDOWS_TEST_HELPER";

inline fs::path self_path() {
  wchar_t buffer[32768];
  DWORD n = GetModuleFileNameW(nullptr, buffer, 32768);
  return fs::path(std::wstring(buffer, n));
}

inline void set_env(const std::wstring& name, const std::optional<std::string>& value) {
  SetEnvironmentVariableW(name.c_str(), value ? to_wide(*value).c_str() : nullptr);
}

// Sets environment variables for the lifetime of a scope; children inherit them.
class ScopedEnv {
 public:
  ScopedEnv& set(const std::wstring& name, const std::string& value) {
    wchar_t old[32768];
    DWORD n = GetEnvironmentVariableW(name.c_str(), old, 32768);
    saved_.push_back({name, n > 0 ? std::optional<std::string>(to_utf8(std::wstring(old, n))) : std::nullopt});
    set_env(name, value);
    return *this;
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) set_env(it->first, it->second);
  }

 private:
  std::vector<std::pair<std::wstring, std::optional<std::string>>> saved_;
};

using testing::TempDir;

inline std::string read_bytes(const fs::path& path) { return testing::read_file(path); }
inline void write_bytes(const fs::path& path, const std::string& bytes) { testing::write_file(path, bytes); }

inline std::string to_hex(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    hex += "0123456789abcdef"[c >> 4];
    hex += "0123456789abcdef"[c & 15];
  }
  return hex;
}

// Waits until `ready` holds, polling; false on timeout.
template <typename Ready>
bool eventually(Ready ready, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

// bridge-driver.exe started with its own pipes (the platform layer's ChildProcess has no
// way to write to a child, and the driver needs its requests over time).
class DriverSession {
 public:
  DriverSession(const fs::path& driver, const fs::path& working_directory) : state_(std::make_shared<State>()) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in_read, out_write;
    CreatePipe(&in_read, &input_, &inherit, 0);
    CreatePipe(&state_->output, &out_write, &inherit, 0);
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(state_->output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW info{};
    info.cb = sizeof info;
    info.dwFlags = STARTF_USESTDHANDLES;
    info.hStdInput = in_read;
    info.hStdOutput = out_write;
    // A file, not the test's own standard error: under Wine a program that the driver
    // leaves running (explorer) inherits the driver's error stream at the Unix level and
    // would keep the test's open, and CTest waits for it to close.
    static std::atomic<int> sessions{0};
    errors_file_ = fs::temp_directory_path() / ("quarn-driver-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                std::to_string(++sessions) + ".txt");
    HANDLE nul =
        CreateFileW(errors_file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    &inherit, CREATE_ALWAYS, 0, nullptr);
    info.hStdError = nul;
    std::wstring command = to_wide(platform::windows_command_line(to_utf8(driver.native()), {}));
    PROCESS_INFORMATION process{};
    const std::wstring& cwd = working_directory.native();
    started_ = CreateProcessW(driver.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                              cwd.c_str(), &info, &process) != 0;
    CloseHandle(in_read);
    CloseHandle(out_write);
    CloseHandle(nul);
    if (!started_) return;
    process_ = process.hProcess;
    CloseHandle(process.hThread);
    reader_ = std::thread([state = state_] { state->read_lines(); });
  }

  ~DriverSession() {
    close_input();
    if (process_ != nullptr) {
      if (WaitForSingleObject(process_, 30000) != WAIT_OBJECT_0) TerminateProcess(process_, 1);
      CloseHandle(process_);
    }
    std::error_code ignored;
    fs::remove(errors_file_, ignored);
    if (!reader_.joinable()) return;
    // A grandchild that kept the driver's output open would block the reader for good:
    // leave it behind rather than hang (the test has failed by then).
    std::unique_lock lock(state_->mutex);
    if (state_->arrived.wait_for(lock, std::chrono::seconds(10), [this] { return state_->ended; })) {
      lock.unlock();
      reader_.join();
    } else {
      ADD_FAILURE() << "the driver's output stayed open after it ended";
      lock.unlock();
      reader_.detach();
    }
  }

  bool started() const { return started_; }
  DWORD process_id() const { return process_ != nullptr ? GetProcessId(process_) : 0; }

  void send(const Json& request) {
    std::string line = request.dump() + "\n";
    DWORD written = 0;
    WriteFile(input_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }

  void call(int id, const std::string& cmd, Json args = Json::object()) {
    send(Json{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}});
  }

  void close_input() {
    if (input_ != nullptr) CloseHandle(input_);
    input_ = nullptr;
  }

  // The next output line as JSON, or nothing when none came in time.
  std::optional<Json> next(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(state_->mutex);
    if (!state_->arrived.wait_for(lock, limit, [this] { return !state_->lines.empty() || state_->ended; })) {
      return std::nullopt;
    }
    if (state_->lines.empty()) return std::nullopt;
    Json line = std::move(state_->lines.front());
    state_->lines.pop_front();
    return line;
  }

  // Every line up to and including the answer with `id`; the answer is the last element.
  std::vector<Json> until_answer(int id, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    std::vector<Json> seen;
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto line = next(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
      if (!line) break;
      seen.push_back(*line);
      if (line->contains("id") && (*line)["id"] == id) return seen;
    }
    seen.push_back(Json{{"timeout", id}});
    return seen;
  }

  // The exit code once the driver has ended (after its input closed), or nothing.
  std::optional<DWORD> exit_code(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    close_input();
    if (WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  struct State {
    HANDLE output = nullptr;
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Json> lines;
    bool ended = false;

    ~State() { CloseHandle(output); }

    void read_lines() {
      std::string pending;
      char buffer[4096];
      DWORD got = 0;
      while (ReadFile(output, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        pending.append(buffer, got);
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
          std::string text = pending.substr(0, end);
          pending.erase(0, end + 1);
          Json line = Json::parse(text, nullptr, false);
          std::lock_guard lock(mutex);
          lines.push_back(line.is_discarded() ? Json{{"unparsed", text}} : line);
          arrived.notify_all();
        }
      }
      std::lock_guard lock(mutex);
      ended = true;
      arrived.notify_all();
    }
  };

  std::shared_ptr<State> state_;
  fs::path errors_file_;
  bool started_ = false;
  HANDLE input_ = nullptr;
  HANDLE process_ = nullptr;
  std::thread reader_;
};

// Ends the programs named `image` that process `parent` started (a file manager that
// never exits under Wine would otherwise outlive the test and hold CTest's pipe).
inline void end_children_named(DWORD parent, const std::wstring& image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parent || _wcsicmp(entry.szExeFile, image.c_str()) != 0) continue;
    if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, entry.th32ProcessID)) {
      TerminateProcess(process, 0);
      CloseHandle(process);
    }
  }
  CloseHandle(snapshot);
}

// The burn_logs payloads among driver lines, in order.
inline std::vector<std::string> burn_logs(const std::vector<Json>& lines) {
  std::vector<std::string> payloads;
  for (const Json& line : lines) {
    if (line.value("event", "") == "burn_logs") payloads.push_back(line["payload"].get<std::string>());
  }
  return payloads;
}

}  // namespace quarn::windows_test
