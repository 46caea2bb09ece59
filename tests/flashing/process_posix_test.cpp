/*
 * Starts real processes, mostly small shell scripts, and checks how they are started, read, waited
 * for and ended, then checks the user folders and the executable's path. Results are compared with
 * what the kernel reports under /proc: open descriptors, parents, process groups and zombies. The
 * tests share one process, and the zombie count covers all its children, so a child left behind by
 * one test can make a later one fail. Where a child has to stay alive, its script blocks on its
 * input or sleeps much longer than the test's time limit.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/pipe_reads.h"
#include "support/process_watch.h"
#include "support/release_gate.h"
#include "support/tool_runs.h"

namespace quarn::platform {
namespace {

using namespace std::chrono_literals;
using quarn::testing::alive;
using quarn::testing::process_name;
using quarn::testing::process_stat;
using quarn::testing::read_all;
using quarn::testing::read_once;
using quarn::testing::released;
using quarn::testing::TempDir;
using quarn::testing::within;
using quarn::testing::write_at_once;

// Targets of this process's open descriptors ("pipe:[123]", "/dev/null", ...).
std::set<std::string> open_descriptor_targets() {
  std::set<std::string> targets;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // With an error code, a link that cannot be read is skipped instead of throwing. The listing
    // also sees the descriptor it uses itself, which is no pipe and so does not disturb callers
    // that look for pipes.
    std::error_code error;
    auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) targets.insert(target.string());
  }
  return targets;
}

// Zombie children of this process.
int zombie_children() {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string line;
    try {  // a process may end while it is looked at
      std::ifstream stat(entry.path() / "stat");
      // Entries that are no process have no such file to read from and are passed over here.
      if (!std::getline(stat, line)) continue;
    } catch (const std::exception&) {
      continue;
    }
    // The second field is the process name in parentheses, which may itself hold spaces and
    // parentheses. Searching from the end finds the real close: "12 (a) b) Z 7" leaves " Z 7", the
    // state and the parent's id.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && state == 'Z' && ppid == ::getpid()) {
      ++zombies;
    }
  }
  return zombies;
}

TEST(StartChild, ArgumentsArriveOneByOneWithoutShell) {
  // The word after the script becomes $0, the others "$@". printf repeats its format for each
  // argument, so an empty one shows as <>, and a star that a shell had expanded would show file
  // names.
  auto started =
      start_child("/bin/sh", {"-c", "printf '<%s>' \"$@\"; echo err >&2; exit 9", "sh", "a b", "", "\"q\"", "*"});
  ASSERT_TRUE(started) << started.error();
  ChildProcess& child = **started;
  EXPECT_EQ(read_all(child.standard_output()), "<a b><><\"q\"><*>");
  EXPECT_EQ(read_all(child.standard_error()), "err\n");
  auto code = child.wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 9);
}

TEST(StartChild, StartFailuresCarryTheSystemText) {
  TempDir dir;
  // This file exists but may not be executed, which gives another system error than a missing one.
  quarn::testing::write_file(dir.path() / "plain", "data", false);
  struct Case {
    std::filesystem::path program;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{{dir.path() / "missing", "No such file or directory"},
                                         {dir.path() / "plain", "Permission denied"},
                                         {"sh", "No such file or directory"}}) {  // no PATH lookup here
    auto started = start_child(c.program, {});
    ASSERT_FALSE(started) << c.program;
    EXPECT_EQ(started.error(), c.error) << c.program;
  }
}

TEST(StartChild, PipesDoNotLeakIntoOtherChildren) {
  // A leaked write end would keep the first child's output open after it has ended.
  std::set<std::string> before = open_descriptor_targets();
  // Without arguments cat runs until its input is closed, so its pipes stay open while the second
  // child starts.
  auto first = start_child("/bin/cat", {});
  ASSERT_TRUE(first) << first.error();
  // Both ends of a pipe have the same target, so the set counts pipes and not descriptors.
  std::set<std::string> first_pipes;
  for (const std::string& target : open_descriptor_targets()) {
    if (!before.count(target) && target.rfind("pipe:", 0) == 0) first_pipes.insert(target);
  }
  // Standard input, output and error, the guard's lifeline, and the pipe that stops the readers.
  EXPECT_EQ(first_pipes.size(), 5u);

  // The shell lists its own descriptors: $$ is its process id, and each link's target is printed
  // on a line.
  auto second = start_child("/bin/sh", {"-c", "for f in /proc/$$/fd/*; do readlink $f; done"});
  ASSERT_TRUE(second) << second.error();
  std::string listing = read_all((*second)->standard_output());
  // The target includes its closing bracket, so "pipe:[12]" is not found inside "pipe:[123]".
  for (const std::string& pipe : first_pipes) EXPECT_EQ(listing.find(pipe), std::string::npos) << listing;
  (void)(*second)->wait();

  (*first)->close_standard_input();
  // This returns only when no process holds the write end any more.
  EXPECT_EQ(read_all((*first)->standard_output()), "");
  auto code = (*first)->wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0) << "cat ends once its input is closed";
}

TEST(StartChild, EndAllChildrenEndsTheRunningOnes) {
  auto a = start_child("/bin/sleep", {"30"});
  auto b = start_child("/bin/sleep", {"30"});
  ASSERT_TRUE(a && b);
  // Waits on another thread, to show that a blocked wait() is released too. It yields true if
  // waiting worked and there is no exit code, which is how an end by a signal is told from a
  // normal exit.
  auto waited = std::async(std::launch::async, [&] {
    auto code = (*a)->wait();
    return code && !code->has_value();
  });
  // Gives the other thread time to be inside wait() before the children are ended.
  std::this_thread::sleep_for(100ms);
  auto begin = std::chrono::steady_clock::now();
  end_all_children();
  ASSERT_EQ(waited.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(waited.get()) << "a waiter sees the end, by a signal";
  auto code = (*b)->wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_FALSE(code->has_value());
  // Far below the 30 seconds of the sleeps, so they cannot have ended by themselves.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
  EXPECT_EQ(zombie_children(), 0);
}

// The child runs under its own name behind a guard that leads the child's process group
// and is no child of the application's group.
TEST(StartChild, RunsBehindAGuardThatLeadsItsGroup) {
  // The shell prints its own id and its parent's, then blocks in read. Closing its input later
  // makes read return, and the explicit exit gives 0 whatever read answered.
  auto started = start_child("/bin/sh", {"-c", "echo $$ $PPID; read line; exit 0"});
  ASSERT_TRUE(started) << started.error();
  ChildProcess& child = **started;
  int pid = 0, guard = 0;
  // A single read, because the stream stays open while the shell waits: reading to the end would
  // hang.
  ASSERT_EQ(std::sscanf(read_once(child.standard_output(), 64).c_str(), "%d %d", &pid, &guard), 2);

  EXPECT_EQ(process_name(pid), "sh\n");
  EXPECT_EQ(process_name(guard), "quarn-guard\n");
  ASSERT_TRUE(process_stat(guard));
  EXPECT_EQ(process_stat(guard)->ppid, ::getpid());
  // A process whose group id equals its own id leads that group.
  EXPECT_EQ(process_stat(guard)->pgrp, guard);
  EXPECT_EQ(process_stat(pid)->pgrp, guard);

  child.close_standard_input();
  auto code = child.wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  EXPECT_FALSE(alive(guard)) << "the guard ends with its child";
}

// At application exit the child's whole group ends: also what the child started.
TEST(StartChild, EndAllChildrenEndsWhatTheChildStarted) {
  // $! is the id of the sleep in the background. It inherits the output pipe, so here too one read
  // has to do.
  auto started = start_child("/bin/sh", {"-c", "sleep 300 & echo $!; wait"});
  ASSERT_TRUE(started) << started.error();
  ChildProcess& child = **started;
  const std::string line = read_once(child.standard_output(), 64);
  ASSERT_FALSE(line.empty());
  const int grandchild = std::stoi(line);
  ASSERT_TRUE(alive(grandchild));

  end_all_children();
  auto code = child.wait();
  ASSERT_TRUE(code) << code.error();
  EXPECT_FALSE(code->has_value()) << "ended by a signal";
  // The grandchild is not this process's child and cannot be waited for, so it is polled: 100
  // times 50 ms, five seconds at most.
  for (int i = 0; i < 100 && alive(grandchild); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(alive(grandchild));
}

// A process that the child started may hold the output pipes after the child has ended:
// once stopped, a reader reads what the pipe holds and answers "stopped", unless the
// stream has really ended.
TEST(StartChild, StoppedReadersReadWhatThePipeHoldsThenStop) {
  struct Case {
    const char* name;
    std::string script;
    std::string expected;
    PipeRead last;
  };
  TempDir dir;
  const std::string pid_file = (dir.path() / "grandchild").string();
  // In the first case the sleep inherits both output pipes and keeps them open after the shell has
  // ended, so no end of stream arrives. Its id goes into a file because it has to be killed at the
  // end of the test. In the second case nobody holds the pipes, and the real end must win over the
  // stop.
  const std::vector<Case> cases = {
      {"held open by a grandchild", "sleep 300 & echo $! > '" + pid_file + "'; printf held", "held",
       PipeRead::stopped()},
      {"really ended", "printf done", "done", PipeRead::ended()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = start_child("/bin/sh", {"-c", c.script});
    ASSERT_TRUE(started) << started.error();
    ChildProcess& child = **started;
    // Once the shell has ended, all it wrote is in the pipe, so the expected text does not depend
    // on timing.
    auto code = child.wait();
    ASSERT_TRUE(code) << code.error();
    // The reader may already wait when reading is stopped, or only start afterwards.
    auto read = quarn::testing::read_in_background(child.standard_output());
    std::this_thread::sleep_for(100ms);
    child.stop_reading();
    ASSERT_EQ(read.wait_for(20s), std::future_status::ready) << "the reader did not stop";
    quarn::testing::PipeText got = read.get();
    EXPECT_EQ(got.text, c.expected);
    ASSERT_TRUE(got.last) << got.last.error();
    EXPECT_EQ(*got.last, c.last);
    char buffer[8];
    // This read starts after the stop, while the one in the background was probably waiting
    // already: both orders are covered.
    auto other = child.standard_error().read(buffer, sizeof buffer);
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(*other, c.last) << "the other stream stops too";
  }
  ::kill(std::stoi(quarn::testing::read_file(pid_file)), SIGKILL);
}

TEST(StartChild, AChildNobodyWaitsForLeavesNoZombie) {
  {
    auto child = start_child("/bin/true", {});
    ASSERT_TRUE(child);
    // Reads until the child's output is closed, then drops the handle without calling wait().
    read_all((*child)->standard_output());
  }
  // Reaped by the application, however long that takes on a busy machine.
  EXPECT_TRUE(within(20s, [] { return zombie_children() == 0; })) << zombie_children() << " zombies";
}

TEST(RunToCompletion, CollectsBothStreamsAndTheCode) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    std::optional<int> code;
    std::size_t out_size, err_size;
  };
  // A child that kills itself with a signal has no exit code: nullopt, not 0. Only sizes are
  // compared, which is enough to notice lost output.
  const std::vector<Case> cases = {
      {"found on PATH", "sh", {"-c", "printf abc; printf de >&2; exit 4"}, 4, 3, 2},
      // More than a pipe holds on both streams: reading one after the other would stall.
      {"chatty on both streams",
       "sh",
       {"-c", "head -c 3000000 /dev/zero & head -c 3000000 /dev/zero >&2; wait"},
       0,
       3000000,
       3000000},
      {"ended by a signal", "/bin/sh", {"-c", "kill -KILL $$"}, std::nullopt, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<CompletedProcess> done = run_to_completion(c.program, c.args);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->exit_code, c.code);
    EXPECT_EQ(done->standard_output.size(), c.out_size);
    EXPECT_EQ(done->standard_error.size(), c.err_size);
  }
  // A program that is not found is a failure to start, not a completed process with an error code.
  Result<CompletedProcess> missing = run_to_completion("quarn-no-such-program", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
  EXPECT_EQ(zombie_children(), 0);
}

TEST(StartDetached, DoesNotWaitAndLeavesNoZombie) {
  TempDir dir;
  // The child goes on only once the start has returned and the test lets it.
  const std::filesystem::path mark = dir.path() / "mark", release = dir.path() / "release";
  // The script waits for the release file, which is written only after this call has returned. If
  // the call waited for the child, the file could not appear, and the script would write "not
  // released" instead.
  EXPECT_TRUE(start_detached("sh",
                             {"-c", "if " + released(release) + "; then " + write_at_once(mark, "done") + "; else " +
                                        write_at_once(mark, "'not released'") + "; fi"},
                             false));
  quarn::testing::write_file(release, "");
  ASSERT_TRUE(within(60s, [&] { return std::filesystem::exists(mark); }));
  EXPECT_EQ(quarn::testing::read_file(mark), "done") << "the start waited for the child";
  EXPECT_TRUE(within(20s, [] { return zombie_children() == 0; })) << zombie_children() << " zombies";
  const Status missing = start_detached("quarn-no-such-program", {}, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory");
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; string literals do.
  // The old value is copied before the change, because setenv may invalidate what getenv returned.
  // A null value removes the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // A variable that was unset is removed again, not left behind as an empty one.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Paths, UserFoldersFollowXdgThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<std::filesystem::path> config, data;
  };
  // One xdg value is used for both variables, so the first row expects the same folder twice. An
  // empty or relative value counts as unset and falls back to the home folder; without that too
  // there is no folder at all.
  const std::vector<Case> cases = {
      {"/x/cfg", "/home/u", "/x/cfg", "/x/cfg"},
      {nullptr, "/home/u", "/home/u/.config", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.config", "/home/u/.local/share"},
      {"relative/dir", "/home/u", "/home/u/.config", "/home/u/.local/share"},
      {nullptr, nullptr, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    ScopedEnv home("HOME", c.home);
    ScopedEnv config("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv data("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(user_config_root(), c.config);
    EXPECT_EQ(user_data_root(), c.data);
  }
}

TEST(Paths, ExecutableAndPlatform) {
  auto exe = executable_path();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->is_absolute());
  // Tied to the name of the test program: renaming that target means changing this line.
  EXPECT_EQ(exe->filename(), "flashing_tests");
  EXPECT_EQ(platform_name(), "Linux");
}

}  // namespace
}  // namespace quarn::platform
