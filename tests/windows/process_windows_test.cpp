#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/process.h"
#include "support/pipe_reads.h"
#include "windows_test_support.h"

#include <shellapi.h>  // after windows.h

namespace quarn::windows_test {
namespace {

using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::PipeRead;
using quarn::testing::read_all;

// Helper modes of this file, run before main when asked through the first argument:
//   --helper=linger             sleeps for five minutes, holding what it inherited
//   --helper=spawn-child [exit] starts a lingering copy of itself that inherits its output
//                               streams, writes "tool PID child PID" and waits forever, or
//                               ends at once with "exit"
const bool kLocalHelperRan = [] {
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring mode = count > 1 ? list[1] : L"";
  bool exit_at_once = count > 2 && std::wstring(list[2]) == L"exit";
  LocalFree(list);
  if (mode == L"--helper=linger") {
    Sleep(300000);
    ExitProcess(0);
  }
  if (mode != L"--helper=spawn-child") return false;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  SetHandleInformation(err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  STARTUPINFOW info{};
  info.cb = sizeof info;
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdOutput = out;
  info.hStdError = err;
  PROCESS_INFORMATION child{};
  std::wstring command = to_wide(platform::windows_command_line(to_utf8(self_path().native()), {"--helper=linger"}));
  if (!CreateProcessW(self_path().c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &info, &child)) {
    ExitProcess(3);
  }
  std::string line =
      "tool " + std::to_string(GetCurrentProcessId()) + " child " + std::to_string(child.dwProcessId) + "\n";
  DWORD written = 0;
  WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  if (exit_at_once) ExitProcess(0);
  Sleep(INFINITE);
  return true;
}();

// The pids in a spawn-child helper's line.
std::pair<DWORD, DWORD> tool_and_child(const std::string& line) {
  unsigned long tool = 0, child = 0;
  std::sscanf(line.c_str(), "tool %lu child %lu", &tool, &child);
  return {static_cast<DWORD>(tool), static_cast<DWORD>(child)};
}

// A handle to wait for a process's end, and to end it after a failed test.
class ProcessWatch {
 public:
  explicit ProcessWatch(DWORD pid) : handle_(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid)) {}
  ~ProcessWatch() {
    if (handle_ == nullptr) return;
    TerminateProcess(handle_, 1);
    CloseHandle(handle_);
  }
  bool opened() const { return handle_ != nullptr; }
  bool ends_within(std::chrono::milliseconds limit) const {
    return WaitForSingleObject(handle_, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_;
};

const std::vector<std::string> kHardArguments = {
    "plain",        "",           "two words",      "tab\there",        "say \"hi\"",   "\"",
    "\\",           "\\\\",       "a\\",            "a b\\",            "a b\\\\",      "\\\"",
    "\\\\\"x y",    "C:\\my images\\", "\\\\server\\share dir\\", "x\"\"y", "镜像 目录\\", "-V",
    "192.168.1.2,192.168.1.3", "trailing space ", " leading",
};

std::vector<std::string> split_by_system(const std::string& command_line) {
  int count = 0;
  wchar_t** list = CommandLineToArgvW(to_wide(command_line).c_str(), &count);
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(to_utf8(list[i]));
  LocalFree(list);
  return args;
}

// The system's own parser gives back every argument, for a table of hard cases and for
// many random strings over the characters that matter.
TEST(WindowsArguments, SurviveTheSystemParser) {
  EXPECT_EQ(split_by_system(platform::windows_command_line("C:\\Program Files\\x.exe", kHardArguments)),
            kHardArguments);

  std::mt19937 random(7);
  const std::string alphabet = "a \t\"\\";
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> args(1 + random() % 3);
    for (auto& arg : args) {
      std::size_t length = random() % 7;
      for (std::size_t i = 0; i < length; ++i) arg += alphabet[random() % alphabet.size()];
    }
    ASSERT_EQ(split_by_system(platform::windows_command_line("x.exe", args)), args)
        << platform::windows_command_line("x.exe", args);
  }
}

// A real child started from a folder whose name needs UTF-16 and quoting receives the
// arguments unchanged (what it sees is what its own command line splits into).
TEST(StartChild, ArgumentsAndProgramPathReachTheChildUnchanged) {
  TempDir dir("args");
  fs::path folder = dir.path() / fs::path(u8"程序 folder");
  fs::create_directories(folder);
  fs::path copy = folder / "echo helper.exe";
  fs::copy_file(self_path(), copy);

  std::vector<std::string> args = {"--helper=echo-args"};
  args.insert(args.end(), kHardArguments.begin(), kHardArguments.end());
  auto started = platform::start_child(copy, args);
  ASSERT_TRUE(started) << started.error();
  ChildProcess& child = **started;
  std::string echoed = read_all(child.standard_output());
  auto code = child.wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(Json::parse(echoed), Json(kHardArguments));
}

TEST(StartChild, InputIsAPipeThatEndsWhenClosed) {
  auto started = platform::start_child(self_path(), {"--helper=wait-stdin"});
  ASSERT_TRUE(started) << started.error();
  ChildProcess& child = **started;
  auto output = quarn::testing::read_in_background(child.standard_output());
  EXPECT_EQ(output.wait_for(500ms), std::future_status::timeout) << "the child ended before its input closed";
  child.close_standard_input();
  ASSERT_EQ(output.wait_for(20s), std::future_status::ready);
  EXPECT_EQ(output.get().text, "waiting\ninput ended\n");
  EXPECT_EQ(read_all(child.standard_error()), "");
  auto code = child.wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
}

// Many starts at once: a pipe end leaked into a sibling that lives on would keep a
// short child's output open after that child has ended.
TEST(StartChild, ConcurrentStartsDoNotLeakPipeEndsIntoEachOther) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 3;
  std::mutex mutex;
  std::vector<std::unique_ptr<ChildProcess>> long_lived;
  std::atomic<int> ended_in_time{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        auto sibling = platform::start_child(self_path(), {"--helper=wait-stdin"});
        auto quick = platform::start_child(self_path(), {"--helper=hello"});
        if (!sibling || !quick) return;
        {
          std::lock_guard lock(mutex);
          long_lived.push_back(std::move(*sibling));
        }
        auto output = quarn::testing::read_in_background((*quick)->standard_output());
        if (output.wait_for(20s) != std::future_status::ready) {
          platform::end_all_children();  // unblocks the reader, the test has failed anyway
          output.wait();
          return;
        }
        if (output.get().text == "hello\n") ++ended_in_time;
        (void)(*quick)->wait();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(ended_in_time.load(), kThreads * kRounds);
  for (auto& child : long_lived) child->close_standard_input();
  for (auto& child : long_lived) {
    auto code = child->wait();
    EXPECT_TRUE(code) << code.error();
  }
}

TEST(StartChild, MissingProgramIsAnErrorWithTheSystemsText) {
  TempDir dir("missing");
  auto started = platform::start_child(dir.path() / "quarn.exe", {});
  ASSERT_FALSE(started);
  EXPECT_FALSE(started.error().empty());
  EXPECT_EQ(started.error().find("system error"), std::string::npos) << started.error();  // a text, not a bare number
}

TEST(EndAllChildren, EndsEveryRunningChild) {
  auto first = platform::start_child(self_path(), {"--helper=wait-stdin"});
  auto second = platform::start_child(self_path(), {"--helper=wait-stdin"});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  // Both running (not still starting up) before they are ended.
  for (auto* child : {first->get(), second->get()}) {
    ASSERT_EQ(quarn::testing::read_once(child->standard_output(), 8), "waiting\n");
  }
  auto waited = std::async(std::launch::async, [&] { return (*first)->wait() && (*second)->wait(); });
  EXPECT_EQ(waited.wait_for(300ms), std::future_status::timeout);
  platform::end_all_children();
  ASSERT_EQ(waited.wait_for(20s), std::future_status::ready);
  EXPECT_TRUE(waited.get());
  // Output pipes end with the processes, even though their input pipes are still open.
  EXPECT_EQ(read_all((*first)->standard_output()), "");
}

// A child's own child holds the output pipes after the child has ended: stopped readers
// read what is held, then stop; the child's child is not ended with it.
TEST(StartChild, StoppedReadersReadWhatIsHeldAndLeaveTheGrandchildRunning) {
  auto started = platform::start_child(self_path(), {"--helper=spawn-child", "exit"});
  ASSERT_TRUE(started) << started.error();
  ChildProcess& child = **started;
  auto code = child.wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);

  auto read = quarn::testing::read_in_background(child.standard_output());
  EXPECT_EQ(read.wait_for(300ms), std::future_status::timeout) << "the grandchild should hold the pipe";
  child.stop_reading();
  ASSERT_EQ(read.wait_for(20s), std::future_status::ready) << "the reader did not stop";
  quarn::testing::PipeText got = read.get();
  ASSERT_TRUE(got.last) << got.last.error();
  EXPECT_EQ(*got.last, PipeRead::stopped());
  char buffer[8];
  auto other = child.standard_error().read(buffer, sizeof buffer);
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(*other, PipeRead::stopped());

  ProcessWatch grandchild(tool_and_child(got.text).second);
  ASSERT_TRUE(grandchild.opened()) << got.text;
  EXPECT_FALSE(grandchild.ends_within(300ms)) << "the grandchild was ended with its parent's run";
}

// The application dies during a run whose tool has started a child of its own: the job
// ends both (the helpers would wait for ever). The wait is a cap for a process that is
// never ended, not a measure of speed: under Wine on a busy machine an end can take
// longer than a second to be seen.
TEST(StartChild, NothingOfARunOutlivesTheApplication) {
  TempDir dir("job");
  fs::copy_file(QUARN_BRIDGE_DRIVER, dir.path() / "bridge-driver.exe");
  fs::copy_file(self_path(), dir.path() / "quarn.exe");
  DriverSession driver(dir.path() / "bridge-driver.exe", dir.path());
  ASSERT_TRUE(driver.started());
  driver.call(1, "run_quarn", Json{{"args", {"--helper=spawn-child"}}});
  std::string line;
  while (auto next = driver.next()) {
    if (next->value("event", "") == "burn_logs") {
      line = (*next)["payload"].get<std::string>();
      break;
    }
  }
  auto [tool_pid, child_pid] = tool_and_child(line);
  ProcessWatch tool(tool_pid), child(child_pid);
  ASSERT_TRUE(tool.opened() && child.opened()) << line;

  HANDLE application = OpenProcess(PROCESS_TERMINATE, FALSE, driver.process_id());
  ASSERT_NE(application, nullptr);
  TerminateProcess(application, 9);
  CloseHandle(application);
  EXPECT_TRUE(tool.ends_within(20s)) << "the tool outlived the application";
  EXPECT_TRUE(child.ends_within(20s)) << "the tool's child outlived the application";
}

TEST(RunToCompletion, CollectsBothStreamsAndTheSignedExitCode) {
  struct Case {
    std::string out;
    std::string err;
    int repeat;
    std::string exit;
    int code;
  };
  const std::vector<Case> cases = {
      {"", "", 1, "0", 0},
      {"out\r\n", "err \xB4\xED\xCE\xF3\r\n", 1, "3", 3},
      // Both pipes far beyond their buffers, written in turns.
      {std::string(1000, 'o'), std::string(1000, 'e'), 300, "1", 1},
      {"", "crash", 1, "0xC0000005", static_cast<int>(0xC0000005)},
  };
  for (const Case& c : cases) {
    ScopedEnv env;
    env.set(L"QUARN_HELPER_STDOUT_HEX", to_hex(c.out))
        .set(L"QUARN_HELPER_STDERR_HEX", to_hex(c.err))
        .set(L"QUARN_HELPER_REPEAT", std::to_string(c.repeat))
        .set(L"QUARN_HELPER_EXIT", c.exit);
    auto done = std::async(std::launch::async, [] {
      return platform::run_to_completion(to_utf8(self_path().native()), {"--helper=program"});
    });
    ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "stalled on a full pipe";
    Result<platform::CompletedProcess> completed = done.get();
    ASSERT_TRUE(completed) << completed.error();
    const platform::CompletedProcess& result = *completed;
    EXPECT_EQ(result.exit_code, c.code) << c.exit;
    std::string out, err;
    for (int i = 0; i < c.repeat; ++i) out += c.out, err += c.err;
    EXPECT_TRUE(result.standard_output == out) << result.standard_output.size() << " bytes of " << out.size();
    EXPECT_TRUE(result.standard_error == err) << result.standard_error.size() << " bytes of " << err.size();
  }
}

TEST(RunToCompletion, BareNamesAreFoundOnThePath) {
  Result<platform::CompletedProcess> done = platform::run_to_completion("cmd", {"/C", "exit 7"});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->exit_code, 7);

  Result<platform::CompletedProcess> missing = platform::run_to_completion("quarn-no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

// cmd.exe /C on a script in its own console: nothing waits, the script still runs.
TEST(StartDetached, BatchScriptRunsInANewConsole) {
  TempDir dir("detached");
  fs::path script = dir.path() / "with space" / "make marker.bat";
  fs::path marker = dir.path() / "with space" / "marker.txt";
  write_bytes(script, "@echo off\r\necho ran> \"%~dp0marker.txt\"\r\n");
  const Status started = platform::start_detached("cmd.exe", {"/C", to_utf8(script.native())}, true);
  EXPECT_TRUE(started) << started.error();
  EXPECT_TRUE(eventually([&] { return fs::exists(marker) && read_bytes(marker).find("ran") == 0; }))
      << "the script did not run";

  EXPECT_FALSE(platform::start_detached("quarn-no-such-program.exe", {}, false));
}

}  // namespace
}  // namespace quarn::windows_test
