/*
 * Drives ToolRunner with small shell scripts in place of the tool and checks the relayed events,
 * the console copies and the final answer. A test writes its script into the temporary folder,
 * starts the runner with options() and hands it a Recorder that collects both events and reply.
 * Because run returns before the tool has ended, tests wait for the answer before they read the
 * complete results. The order they rely on is output lines first, then the exit line, then the
 * answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <thread>

#include "bridge/worker_pool.h"
#include "flashing/tool_runner.h"
#include "support/tool_runs.h"

namespace quarn {
namespace {

using namespace std::chrono_literals;
using testing::Recorder;
using testing::TempDir;
using testing::write_tool;

// A runner whose tool lives in the test's folder and whose console lines go to files.
class ToolRunnerTest : public ::testing::Test {
 protected:
  // The short default delay keeps the tests quick; the test of the delay itself passes a full
  // second. The path function refers to the fixture's folder and the two files stay the fixture's,
  // so a runner made from these options must not outlive the test.
  ToolRunner::Options options(std::chrono::milliseconds delay = 20ms) {
    ToolRunner::Options o;
    o.tool_path = [this] { return std::optional(dir.path() / "quarn"); };
    o.start_delay = delay;
    o.diagnostics = diagnostics;
    o.relay = relay;
    return o;
  }
  // The pool is drained before the files are closed, since work still in it could write to them.
  void TearDown() override {
    pool.wait_idle();
    std::fclose(diagnostics);
    std::fclose(relay);
  }
  // Flushing and rewinding are both needed before reading a stream that was just written. It reads
  // from the start each time, so the result is everything written so far; call it after the
  // answer, when the run's lines are complete.
  std::string contents(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, n);
    return text;
  }

  TempDir dir;
  std::FILE* diagnostics = std::tmpfile();
  std::FILE* relay = std::tmpfile();
  // Declared last and so destroyed first, while the folder and the other members still exist.
  WorkerPool pool{2};
};

// Each case replaces the script and uses a new runner and recorder, so nothing carries over from
// the case before.
TEST_F(ToolRunnerTest, RelaysEveryLineThenTheExitCodeThenAnswers) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> events;
  };
  // In one burst "45%\r46%\r\n" stays a single event, because a CR ends a line only when the
  // output pauses there. Invalid bytes are replaced by an error text and the lines after them
  // still arrive. An end by signal is reported as -1, which no normal exit can produce, as 255
  // stays 255.
  const std::vector<Case> cases = {
      {"a, b and exit 3", "echo a; echo b; exit 3", {"a\n", "b\n", "Process terminated, exit code: 3"}},
      {"silent tool", "exit 0", {"Process terminated, exit code: 0"}},
      {"CRLF and an unterminated last line", "printf 'x\\r\\ny'", {"x\r\n", "y", "Process terminated, exit code: 0"}},
      {"CR inside a burst with LF", "printf '45%%\\r46%%\\r\\n'", {"45%\r46%\r\n", "Process terminated, exit code: 0"}},
      {"invalid UTF-8 between valid lines",
       "printf 'ok\\n\\377\\376\\nfine\\n'",
       {"ok\n", "invalid utf-8 sequence of 1 bytes from index 0", "fine\n", "Process terminated, exit code: 0"}},
      {"ended by a signal: no exit code",
       "echo going; kill -KILL $$",
       {"going\n", "Process terminated, exit code: -1"}},
      {"exit code 255 stays positive", "exit 255", {"Process terminated, exit code: 255"}},
      {"lines split across reads",
       "printf 'ab'; sleep 0.3; printf 'c\\nde'; sleep 0.3; printf 'f\\n'",
       {"abc\n", "def\n", "Process terminated, exit code: 0"}},
      {"a line longer than one read",
       "head -c 20000 /dev/zero | tr '\\0' y; echo; echo after",
       {std::string(20000, 'y') + "\n", "after\n", "Process terminated, exit code: 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_tool(dir.path(), c.script);
    ToolRunner runner(options());
    auto recorder = std::make_shared<Recorder>();
    runner.run({}, recorder, pool, recorder->reply());
    ASSERT_TRUE(recorder->wait_answer());
    ASSERT_EQ(recorder->answers().size(), 1u);
    // The answer is about starting the tool, so it is a success even for the script that exits
    // with 3.
    EXPECT_TRUE(recorder->answers()[0].ok());
    EXPECT_EQ(recorder->answers()[0].value(), "quarn started successfully");
    EXPECT_EQ(recorder->texts(), c.events);
    EXPECT_EQ(recorder->events_at_answer(), c.events.size()) << "answered before the last line was relayed";
    // The slot for the running tool is already empty when the answer arrives.
    EXPECT_FALSE(runner.holds_tool());
  }
}

TEST_F(ToolRunnerTest, PassesArgumentsUnchangedAndWritesTheConsoleLines) {
  // The shell's printf repeats its format for each argument, so every argument gets its own
  // brackets: the empty one shows as <> and "two words" stays in one pair. An expanded $HOME or a
  // lost backslash would show as well.
  write_tool(dir.path(), "printf '<%s>' \"$@\"; printf '\\n'; echo to-stderr >&2; exit 3");
  ToolRunner runner(options());
  auto recorder = std::make_shared<Recorder>();
  const std::vector<std::string> args = {"-p", "K2", "two words", "", "quo\"te", "$HOME", "a\\b"};
  runner.run(args, recorder, pool, recorder->reply());
  ASSERT_TRUE(recorder->wait_answer());

  std::vector<std::string> events = recorder->texts();
  ASSERT_EQ(events.size(), 3u);
  // The two streams are not told apart and may interleave either way.
  std::vector<std::string> lines = {events[0], events[1]};
  // Sorting puts the line starting with "<" before "to-stderr", whichever arrived first.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"<-p><K2><two words><><quo\"te><$HOME><a\\b>\n", "to-stderr\n"}));
  EXPECT_EQ(events[2], "Process terminated, exit code: 3");

  // The arguments are logged quoted and escaped, so the empty one and the one with a space remain
  // distinguishable.
  EXPECT_EQ(contents(diagnostics),
            "Received args: [\"-p\", \"K2\", \"two words\", \"\", \"quo\\\"te\", \"$HOME\", \"a\\\\b\"]\n"
            "Terminated with status: 3\n");
  std::string relayed = contents(relay);
  // Equal total size plus both lines found means that the copy holds these two lines and nothing
  // more.
  EXPECT_EQ(relayed.size(), lines[0].size() + lines[1].size());
  EXPECT_NE(relayed.find(lines[0]), std::string::npos);
  EXPECT_NE(relayed.find(lines[1]), std::string::npos);
}

// Many lines on both streams: each stream's lines arrive once and in order across many
// hand-overs, the exit line comes last, and the copy on standard error holds exactly the
// relayed lines in the order they were emitted.
TEST_F(ToolRunnerTest, EachStreamKeepsItsOrderAcrossManyHandOvers) {
  constexpr int kLines = 30000;
  // The first pipeline runs in the background so that both streams are written at the same time;
  // wait keeps the shell alive until that pipeline is done too.
  write_tool(dir.path(), "seq 1 " + std::to_string(kLines) + " | sed 's/^/out /' & seq 1 " + std::to_string(kLines) +
                             " | sed 's/^/err /' >&2; wait");
  ToolRunner runner(options());
  auto recorder = std::make_shared<Recorder>();
  runner.run({}, recorder, pool, recorder->reply());
  ASSERT_TRUE(recorder->wait_answer(std::chrono::seconds(60)));

  std::vector<std::string> events = recorder->texts();
  // 30000 lines from each stream and the exit line make 60001.
  ASSERT_EQ(events.size(), 2u * kLines + 1);
  EXPECT_EQ(events.back(), "Process terminated, exit code: 0");
  int next_out = 1, next_err = 1;
  std::string relayed;
  for (std::size_t i = 0; i + 1 < events.size(); ++i) {
    const std::string& e = events[i];
    relayed += e;
    // Each stream has its own counter, since only the order within a stream is fixed. Both
    // prefixes are four characters long, so "out 12\n" leaves "12\n" to compare with next_out at
    // 12.
    int& next = e.rfind("out ", 0) == 0 ? next_out : next_err;
    ASSERT_EQ(e.substr(4), std::to_string(next) + "\n") << "event " << i;
    ++next;
  }
  EXPECT_EQ(next_out, kLines + 1);
  EXPECT_EQ(next_err, kLines + 1);
  EXPECT_EQ(contents(relay), relayed);
}

// Holds every emission until opened, like a window that has stopped taking events.
class GatedEmitter final : public Emitter {
 public:
  explicit GatedEmitter(std::shared_ptr<Recorder> target) : target_(std::move(target)) {}
  // Blocks the calling thread until open() is called. The condition is checked under the lock, so
  // a gate opened earlier lets the call straight through and a spurious wake-up does not.
  void emit(const std::string& event, const Json& payload) override {
    std::unique_lock lock(mutex_);
    opened_cv_.wait(lock, [this] { return opened_; });
    target_->emit(event, payload);
  }
  // Changing the flag under the mutex keeps a thread that is about to wait from missing the
  // wake-up. The gate does not close again.
  void open() {
    std::lock_guard lock(mutex_);
    opened_ = true;
    opened_cv_.notify_all();
  }

 private:
  std::shared_ptr<Recorder> target_;
  std::mutex mutex_;
  std::condition_variable opened_cv_;
  bool opened_ = false;
};

// A stalled receiver stalls the tool: its writes block once the pipe, the one queued
// event and the one being relayed are full, and nothing piles up in between.
TEST_F(ToolRunnerTest, AStalledReceiverStallsTheTool) {
  constexpr int kLines = 3000;  // of 1000 bytes: far more than the pipe and the queue hold
  std::filesystem::path count = dir.path() / "count";
  // The line is 999 letters and a newline, 1000 bytes in all. The counter goes to a file after
  // each completed write, so progress can be seen while no event gets through.
  write_tool(dir.path(), "line=$(head -c 999 /dev/zero | tr '\\0' z); i=0; while [ $i -lt " + std::to_string(kLines) +
                             " ]; do i=$((i+1)); printf '%s\\n' \"$line\"; echo $i > '" + count.string() + "'; done");
  ToolRunner runner(options());
  auto recorder = std::make_shared<Recorder>();
  auto gate = std::make_shared<GatedEmitter>(recorder);
  runner.run({}, gate, pool, recorder->reply());

  // Wait until the tool has stopped getting further (or has ended, which fails below).
  auto written = [&] {
    // The shell empties the file before it writes the new number, so a read can find nothing; that
    // counts as 0.
    std::string text = testing::read_file(count);
    return text.empty() ? 0 : std::stoi(text);
  };
  int last = -1, same = 0;
  for (int polls = 0; polls < 600 && same < 4; ++polls) {
    std::this_thread::sleep_for(100ms);
    int now = written();
    // The tool counts as stopped after four repeats 100 ms apart: readings 0, 131, 131, 131, 131,
    // 131 end the loop. A zero does not count as a repeat, so a slow start is not taken for a
    // stall. The limit of 600 polls ends the wait after about a minute.
    same = now == last && now > 0 ? same + 1 : 0;
    last = now;
  }
  // 400 lines are 400000 bytes of the 3000000 the script would write if nothing held it back.
  EXPECT_LT(last, 400) << "the tool wrote on while nothing was taken";
  EXPECT_TRUE(recorder->answers().empty());

  // Once events are taken again the tool must run to its end, with no line lost or doubled by the
  // stall.
  gate->open();
  ASSERT_TRUE(recorder->wait_answer(std::chrono::seconds(60)));
  std::vector<std::string> events = recorder->texts();
  ASSERT_EQ(events.size(), kLines + 1u);
  EXPECT_EQ(std::count(events.begin(), events.end(), std::string(999, 'z') + "\n"), kLines);
  EXPECT_EQ(events.back(), "Process terminated, exit code: 0");
}

// Control characters without a short escape are written as hex in braces, while the two UTF-8
// bytes of an accented letter pass through unchanged. An empty list still gives its brackets.
TEST(DebugList, QuotesAndEscapes) {
  EXPECT_EQ(debug_list({}), "[]");
  EXPECT_EQ(debug_list({"a"}), "[\"a\"]");
  EXPECT_EQ(debug_list({"tab\there", "nl\n", "bell\x07", "\xc3\xa9"}),
            "[\"tab\\there\", \"nl\\n\", \"bell\\u{7}\", \"\xc3\xa9\"]");
}

// The child inherits the output streams and keeps them open after the tool has gone. The end of
// output therefore comes about half a second after the exit, and the code reported is still the
// tool's own 5.
TEST_F(ToolRunnerTest, TheExitLineWaitsForBothStreamsToEnd) {
  // The tool itself ends at once, but a child of it still writes to standard error later.
  // The child runs under another name: an orphan named like the tool would be hit by the
  // stop tests that run next.
  write_tool(dir.path(), "echo first; sh -c 'sleep 0.5; echo late >&2' & exit 5");
  ToolRunner runner(options());
  auto recorder = std::make_shared<Recorder>();
  runner.run({}, recorder, pool, recorder->reply());
  ASSERT_TRUE(recorder->wait_answer());
  EXPECT_EQ(recorder->texts(), (std::vector<std::string>{"first\n", "late\n", "Process terminated, exit code: 5"}));
}

// Here the CR is followed by a pause, so it has to end the line by itself; otherwise a progress
// display would lag one update behind.
TEST_F(ToolRunnerTest, ACarriageReturnLineArrivesWhileTheToolPauses) {
  write_tool(dir.path(), "printf '45%%\\r'; sleep 1; printf 'done\\n'");
  ToolRunner runner(options());
  auto recorder = std::make_shared<Recorder>();
  runner.run({}, recorder, pool, recorder->reply());
  ASSERT_TRUE(recorder->wait_answer());
  auto entries = recorder->entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].text, "45%\r");
  EXPECT_EQ(entries[1].text, "done\n");
  // The script pauses for 1 s; the lower limit of 700 ms leaves room for a delayed first event.
  EXPECT_GE(entries[1].at - entries[0].at, 700ms) << "the CR line waited for the next output";
}

// A failed start has one answer, an error, and no events at all, not even an exit line. The texts
// are compared in full because the answer carries the system's reason.
TEST_F(ToolRunnerTest, StartFailuresAnswerWithTheirTextAndEmitNothing) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool tool_path_known;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no tool", [] {}, true, "Failed to spawn quarn process: No such file or directory"},
      {"not executable", [this] { testing::write_file(dir.path() / "quarn", "#!/bin/sh\necho hi\n", false); }, true,
       "Failed to spawn quarn process: Permission denied"},
      {"no executable path", [] {}, false, "failed to create `quarn` binary command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what an earlier case left behind; it does not mind if nothing is there.
    std::filesystem::remove_all(dir.path() / "quarn");
    c.prepare();
    ToolRunner::Options o = options();
    // An empty path is a different failure from a path with no file behind it, and has its own
    // text.
    if (!c.tool_path_known) o.tool_path = [] { return std::optional<std::filesystem::path>(); };
    ToolRunner runner(o);
    auto recorder = std::make_shared<Recorder>();
    runner.run({"x"}, recorder, pool, recorder->reply());
    ASSERT_TRUE(recorder->wait_answer());
    ASSERT_EQ(recorder->answers().size(), 1u);
    EXPECT_FALSE(recorder->answers()[0].ok());
    EXPECT_EQ(recorder->answers()[0].error(), c.error);
    EXPECT_TRUE(recorder->texts().empty());
    EXPECT_FALSE(runner.holds_tool());
  }
}

TEST_F(ToolRunnerTest, StartsOneSecondLaterWithoutHoldingAWorker) {
  // The tool writes the wall-clock time it started at, in nanoseconds.
  std::filesystem::path started = dir.path() / "started";
  // Seconds followed by nine digits of nanoseconds read as one number, the nanoseconds since the
  // epoch.
  write_tool(dir.path(), "date +%s%N > '" + started.string() + "'");
  // With a single worker, a delay that slept on it would keep the job posted below from running
  // until the tool had started.
  WorkerPool small_pool{1};
  ToolRunner runner(options(1000ms));
  auto recorder = std::make_shared<Recorder>();
  // The script can only report wall-clock time, so its start is measured against this clock, while
  // the recorder's time is compared with the steady one.
  const auto begin = std::chrono::system_clock::now();
  const auto begin_steady = std::chrono::steady_clock::now();
  runner.run({}, recorder, small_pool, recorder->reply());

  // Other work goes on during the wait: it runs before the tool has started.
  std::promise<bool> other;
  small_pool.post([&] { other.set_value(std::filesystem::exists(started)); });
  // Waiting for the value also ensures that the job is done with the local variables it captured
  // by reference.
  EXPECT_FALSE(other.get_future().get()) << "other work waited for the tool's start";

  ASSERT_TRUE(recorder->wait_answer());
  const std::string stamp = testing::read_file(started);
  ASSERT_FALSE(stamp.empty());
  const std::chrono::nanoseconds started_at{std::stoll(stamp)};
  EXPECT_GE(started_at - begin.time_since_epoch(), 1000ms) << "the tool started before its second";
  EXPECT_GE(recorder->answered_at() - begin_steady, 1000ms);
  // TearDown waits only for the fixture's own pool, so this one is drained here.
  small_pool.wait_idle();
}

TEST_F(ToolRunnerTest, TwoRunsAtOnceEachAnswerAfterTheirOwnTool) {
  // The first tool reads its standard input: it sees the end of it only when the second
  // run takes over the slot and releases the first tool's handle. It ends only once the
  // test lets it, after the second run has answered.
  const std::filesystem::path release = dir.path() / "release";
  // The loop gives up after 600 rounds of 0.05 s, about 30 s, so a failing test does not leave the
  // script running for good.
  write_tool(dir.path(),
             "echo first-started; read line; echo first-input-closed; i=0; while [ ! -e '" + release.string() +
                 "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; exit 7",
             "first");
  write_tool(dir.path(), "echo second; exit 2", "second");
  std::string tool = "first";
  ToolRunner::Options o = options();
  // Reads the variable at the time of the call, so one runner can start two different tools.
  o.tool_path = [&] { return std::optional(dir.path() / tool); };
  ToolRunner runner(o);

  auto first = std::make_shared<Recorder>();
  runner.run({}, first, pool, first->reply());
  ASSERT_TRUE(first->wait_event("first-started"));
  EXPECT_TRUE(runner.holds_tool());
  // Gives a wrongly closed input time to show: read would return at once and the second line would
  // follow.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(first->texts().size(), 1u) << "the first tool's input closed too early";

  // Changed only after the first tool has reported its start, so the first run cannot pick up the
  // new name.
  tool = "second";
  auto second = std::make_shared<Recorder>();
  runner.run({}, second, pool, second->reply());
  ASSERT_TRUE(second->wait_answer());
  EXPECT_EQ(second->texts(), (std::vector<std::string>{"second\n", "Process terminated, exit code: 2"}));
  EXPECT_TRUE(first->answers().empty()) << "the first run answered before its tool ended";
  // The second run's end empties the slot although the first tool still runs.
  EXPECT_FALSE(runner.holds_tool());

  // The script tests only that the file exists, so empty content is enough to let it end.
  testing::write_file(release, "");
  ASSERT_TRUE(first->wait_answer());
  EXPECT_EQ(first->texts(),
            (std::vector<std::string>{"first-started\n", "first-input-closed\n", "Process terminated, exit code: 7"}));
  EXPECT_GT(first->answered_at(), second->answered_at());
}

// The recorder is passed only for its reply; with a null emitter there is nowhere to send events,
// and the run must still finish and answer.
TEST_F(ToolRunnerTest, ARelayWithoutWindowStillAnswers) {
  write_tool(dir.path(), "echo a");
  ToolRunner runner(options());
  auto recorder = std::make_shared<Recorder>();
  runner.run({}, nullptr, pool, recorder->reply());
  ASSERT_TRUE(recorder->wait_answer());
  EXPECT_EQ(recorder->answers()[0].value(), "quarn started successfully");
}

// An emitter that fails every emission, like a window that has gone away.
class BrokenEmitter final : public Emitter {
 public:
  void emit(const std::string&, const Json&) override { throw std::runtime_error("window gone"); }
};

TEST_F(ToolRunnerTest, FailingEmissionsAreIgnored) {
  write_tool(dir.path(), "echo a; echo b");
  ToolRunner runner(options());
  auto recorder = std::make_shared<Recorder>();
  runner.run({}, std::make_shared<BrokenEmitter>(), pool, recorder->reply());
  ASSERT_TRUE(recorder->wait_answer());
  EXPECT_TRUE(recorder->answers()[0].ok());
  // Both lines reach the console copy, so the exception on the first one did not stop the second
  // from being handled.
  EXPECT_EQ(contents(relay), "a\nb\n");
}

// The folders are compared as file system objects, not as text, so two spellings of the same
// folder count as equal.
TEST(ToolBesideExecutable, IsTheToolFileInTheExecutablesFolder) {
  std::optional<std::filesystem::path> tool = tool_beside_executable();
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->filename(), "quarn");
  EXPECT_TRUE(
      std::filesystem::equivalent(tool->parent_path(), std::filesystem::read_symlink("/proc/self/exe").parent_path()));
}

}  // namespace
}  // namespace quarn
