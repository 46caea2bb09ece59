/*
 * Runs stop_tool against real child processes. The fixture copies a simulator under the tool's
 * name into a folder of its own, makes it hang through an environment variable, and ToolRunner
 * starts it on a small pool while Recorders collect events and answers. Tests that expect
 * stop_tool to fail are skipped when running_tools already reports a tool, because a tool outside
 * the test would then be found and ended.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>
#include <thread>

#include "bridge/worker_pool.h"
#include "flashing/tool_runner.h"
#include "flashing/tool_stop.h"
#include "platform/process.h"
#include "support/tool_runs.h"

namespace quarn {
namespace {

using namespace std::chrono_literals;
using testing::Recorder;
using testing::TempDir;

// The simulator, installed as the tool in a folder of the test's own.
class ToolStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(QUARN_SIMULATOR, dir.path() / "quarn");
    ::setenv("QUARN_SIM_HANG", "1", 1);
  }
  void TearDown() override {
    ::unsetenv("QUARN_SIM_HANG");
    // Ending the children comes first: a tool still hanging after a failed assertion would keep
    // its run, and so wait_idle, from finishing.
    platform::end_all_children();
    pool.wait_idle();
  }
  ToolRunner::Options options() {
    ToolRunner::Options o;
    // The lambda holds this, so a runner built from these options must not outlive the fixture;
    // the tests keep it local to the body.
    o.tool_path = [this] { return std::optional(dir.path() / "quarn"); };
    o.start_delay = 10ms;
    o.diagnostics = nullptr;
    o.relay = nullptr;
    return o;
  }

  // Declared before the pool and so destroyed after it: the folder with the tool is still there
  // while the pool shuts down.
  TempDir dir;
  WorkerPool pool{2};
};

TEST_F(ToolStopTest, StopWithNothingRunningFails) {
  Recorder recorder;
  std::string before = testing::running_tools();
  if (!before.empty()) GTEST_SKIP() << "a tool outside this test runs on this machine:\n" << before;
  CommandResult result = stop_tool(&recorder);
  ASSERT_FALSE(result.ok()) << "tools running elsewhere on this machine:\n" << before;
  // The texts speak of taskkill and quarn.exe on POSIX too; callers see the same wording on either
  // platform.
  EXPECT_EQ(result.error(), "Failed to stop process: Error: taskkill command failed");
  EXPECT_EQ(recorder.texts(),
            (std::vector<std::string>{"[ERROR] Failed to terminate quarn.exe: Error: taskkill command failed"}));
}

TEST_F(ToolStopTest, StopDuringABurnEndsEveryRunningTool) {
  ToolRunner runner(options());
  auto first = std::make_shared<Recorder>();
  auto second = std::make_shared<Recorder>();
  runner.run({"--batch_num", "2"}, first, pool, first->reply());
  runner.run({"--batch_num", "1"}, second, pool, second->reply());
  // Both tools must have reached the hang before the stop, or it could end one and miss the other.
  ASSERT_TRUE(first->wait_event("boards stopped answering"));
  ASSERT_TRUE(second->wait_event("boards stopped answering"));
  std::this_thread::sleep_for(200ms);
  // No answer yet shows that the runs really hang, so the answers below are due to the stop.
  EXPECT_TRUE(first->answers().empty());

  Recorder stop_events;
  CommandResult result = stop_tool(&stop_events);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result.value(), "quarn.exe was forcefully stopped: Success: Process terminated via taskkill");
  EXPECT_EQ(stop_events.texts(), (std::vector<std::string>{"[System] Process terminated via taskkill",
                                                           "[WARNING][System] quarn.exe terminated successfully"}));
  for (auto* run : {first.get(), second.get()}) {
    ASSERT_TRUE(run->wait_answer(5s));
    // A killed run still answers with the start message; only its last event tells of the end,
    // with exit code -1.
    EXPECT_EQ(run->answers()[0].value(), "quarn started successfully");
    EXPECT_EQ(run->texts().back(), "Process terminated, exit code: -1");
  }
  EXPECT_FALSE(runner.holds_tool());
}

TEST_F(ToolStopTest, OnlyProcessesNamedExactlyLikeTheToolAreEnded) {
  // A real process whose name merely begins with the tool's name: matching by prefix or substring
  // would end it.
  std::filesystem::copy_file("/bin/sleep", dir.path() / "quarn-gui");
  auto bystander = platform::start_child(dir.path() / "quarn-gui", {"30"});
  ASSERT_TRUE(bystander) << bystander.error();
  std::this_thread::sleep_for(100ms);

  std::string before = testing::running_tools();
  if (!before.empty()) {
    platform::end_all_children();
    GTEST_SKIP() << "a tool outside this test runs on this machine:\n" << before;
  }
  EXPECT_FALSE(stop_tool(nullptr).ok()) << "a process named quarn-gui was taken for the tool, or tools run elsewhere:\n"
                                        << before;
  // wait() blocks, so it gets its own thread; a timeout after 300 ms means the bystander is still
  // alive.
  auto waited = std::async(std::launch::async, [&] { return (*bystander)->wait().ok(); });
  EXPECT_EQ(waited.wait_for(300ms), std::future_status::timeout);
  // Has to precede waited.wait(), which would otherwise block until the 30-second sleep is over.
  platform::end_all_children();
  waited.wait();
}

}  // namespace
}  // namespace quarn
