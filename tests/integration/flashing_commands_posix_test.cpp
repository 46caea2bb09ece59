/*
 * Runs the bridge driver as a separate process, feeds it JSON command requests and compares
 * everything it prints with the expected texts. A test builds a DriverStage, passes run() a list
 * of steps (a pause, then requests sent together) plus environment assignments, and reads the
 * answers, events, console lines and standard error from the DriverOutput. Answers and events
 * share one list in printed order, so comparing their indexes shows which came first. Runs and
 * stops go through the staged tool, while the kill program and the file manager can be replaced by
 * shell scripts reached through PATH.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/bridge_driver.h"
#include "support/process_watch.h"
#include "support/release_gate.h"
#include "support/tool_runs.h"

namespace quarn::testing {
namespace {

using namespace std::chrono_literals;

// Compared with a whole event payload. It has no newline at its end, unlike the tool's relayed
// lines, which keep theirs.
const char* kExitFailed = "Process terminated, exit code: 1";

TEST(RunQuarn, RelaysTheToolAndAnswersAfterItsLastLine) {
  DriverStage stage;
  const Json args = {"-p", "K2", "-l", "usb", "--storage_type", "ufs", "--batch_num", "2"};
  DriverOutput out =
      stage.run({{0, {request(1, "run_quarn", {{"args", args}})}}}, {"QUARN_SIM_STEP_MS=2", "QUARN_SIM_FAIL=2"});
  // This is the driver's own exit code. The tool's failure, code 1, shows up only in the last
  // event and on the console, and the run is still answered with "ok".
  EXPECT_EQ(out.exit_code, 0);
  std::vector<std::string> events = out.events();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front(), "[INFO] argv: " + args.dump() + "\n");
  EXPECT_EQ(events.back(), kExitFailed);
  EXPECT_EQ(out.answer(1), (Json{{"id", 1}, {"ok", "quarn started successfully"}}));
  // The index counts events as well as answers, so being the last of all lines means that no event
  // followed the answer.
  EXPECT_EQ(out.answer_index(1), static_cast<int>(out.lines.size()) - 1) << "answered before the last line";

  int results = 0;
  for (const std::string& e : events) {
    // Each comparison adds 0 or 1. The board number and its status must stand in the same event,
    // so two boards with swapped results would add nothing.
    results += e.find("Board-1 [UID: ") != std::string::npos && e.find("Status: SUCCESS\n") != std::string::npos;
    results += e.find("Board-2 [UID: ") != std::string::npos && e.find("Status: FAILED\n") != std::string::npos;
  }
  EXPECT_EQ(results, 2);

  EXPECT_EQ(out.console,
            (std::vector<std::string>{"Received args: [\"-p\", \"K2\", \"-l\", \"usb\", \"--storage_type\", \"ufs\", "
                                      "\"--batch_num\", \"2\"]",
                                      "Terminated with status: 1"}));
  // Every tool line also goes, unchanged, to the application's standard error.
  std::string relayed;
  // Stops before the last event, the exit line, which is not the tool's output and is not expected
  // on standard error. With four events, the first three are joined.
  for (std::size_t i = 0; i + 1 < events.size(); ++i) relayed += events[i];
  EXPECT_EQ(out.errors, relayed);
}

TEST(RunQuarn, RefusalsAndStartFailures) {
  struct Case {
    const char* name;
    bool with_tool;
    Json args;
    std::string error;  // a prefix
  };
  const std::vector<Case> cases = {
      {"no tool beside the executable",
       false,
       {{"args", {"-p", "K2"}}},
       "Failed to spawn quarn process: No such file or directory"},
      {"args missing", true, Json::object(), "missing required argument `args` for command `run_quarn`"},
      {"args not a list", true, {{"args", "-p K2"}}, "invalid argument `args` for command `run_quarn`"},
      {"args null", true, {{"args", nullptr}}, "invalid argument `args` for command `run_quarn`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverStage stage(c.with_tool);
    DriverOutput out = stage.run({{0, {request(7, "run_quarn", c.args)}}});
    // A refused or failed start prints its answer and no event at all, not even an exit line.
    ASSERT_EQ(out.lines.size(), 1u);
    Json answer = out.answer(7);
    ASSERT_TRUE(answer.contains("error")) << answer;
    EXPECT_EQ(answer["error"].get<std::string>().substr(0, c.error.size()), c.error);
    // The refusals over arguments may go on after the listed prefix, but the spawn failure must
    // match to its end.
    if (!c.with_tool) { EXPECT_EQ(answer["error"], c.error); }
  }
}

TEST(StopQuarn, WithinTheFirstSecondFailsAndTheToolStartsAnyway) {
  DriverStage stage;
  std::string before = running_tools();
  // The kill goes by process name, not by the process this driver started. A tool running
  // elsewhere on the machine would be hit by the stop and turn the expected failure into a
  // success.
  if (!before.empty()) GTEST_SKIP() << "a tool outside this test runs on this machine:\n" << before;
  DriverOutput out =
      stage.run({{0, {request(1, "run_quarn", {{"args", {"--batch_num", "1"}}})}}, {0.2, {request(2, "stop_quarn")}}},
                {"QUARN_SIM_STEP_MS=1"});
  EXPECT_EQ(out.answer(2), (Json{{"id", 2}, {"error", "Failed to stop process: Error: taskkill command failed"}}))
      << "tools running elsewhere on this machine:\n"
      << before;
  int stop_line = out.event_index("[ERROR] Failed to terminate quarn.exe: Error: taskkill command failed");
  int argv_line = out.event_index("[INFO] argv: [\"--batch_num\",\"1\"]\n");
  ASSERT_GE(stop_line, 0);
  ASSERT_GE(argv_line, 0);
  // The stop, sent 0.2 s after the run, found nothing to kill because the tool had not started
  // yet. The failed stop does not cancel the pending run, which goes on to exit code 0.
  EXPECT_LT(stop_line, argv_line);
  EXPECT_EQ(out.events().back(), "Process terminated, exit code: 0");
  EXPECT_EQ(out.answer(1)["ok"], "quarn started successfully");
}

TEST(StopQuarn, DuringABurnEndsBothToolsAndEachRunAnswers) {
  DriverStage stage;
  // The 1.8 s pause gets past the delay before a tool starts, so the single stop meets both tools
  // running.
  DriverOutput out = stage.run({{0,
                                 {request(1, "run_quarn", {{"args", {"--batch_num", "2"}}}),
                                  request(2, "run_quarn", {{"args", {"--batch_num", "1"}}})}},
                                {1.8, {request(3, "stop_quarn")}}},
                               {"QUARN_SIM_HANG=1"});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.answer(3),
            (Json{{"id", 3}, {"ok", "quarn.exe was forcefully stopped: Success: Process terminated via taskkill"}}));
  int system_line = out.event_index("[System] Process terminated via taskkill");
  int warning_line = out.event_index("[WARNING][System] quarn.exe terminated successfully");
  ASSERT_GE(system_line, 0);
  // As system_line is at least 0, this also fails when the warning is missing and its index is -1.
  EXPECT_GT(warning_line, system_line);
  int exit_lines = 0;
  for (const std::string& e : out.events()) exit_lines += e == "Process terminated, exit code: -1";
  EXPECT_EQ(exit_lines, 2);
  // event_index gives the first of the two identical exit lines, so both answers are measured
  // against the earlier end, whichever run it belongs to.
  for (int id : {1, 2}) {
    EXPECT_EQ(out.answer(id)["ok"], "quarn started successfully") << id;
    // The stop's lines and the runs' ends come in no fixed order; a run answers only
    // after an exit-code line.
    EXPECT_GT(out.answer_index(id), out.event_index("Process terminated, exit code: -1")) << id;
  }
}

TEST(StopQuarn, ResultTextsOfTheKillProgram) {
  struct Case {
    const char* name;
    std::string fake_pkill;  // script body; empty: no pkill on PATH at all
    Json answer;
    std::vector<std::string> events;
  };
  // The octal escapes print bytes that are not valid UTF-8, and the whole line holding them is
  // dropped, " cp936" included. When no readable line remains, the "\n> " part is left out too.
  // The success script exits with 9 on any other arguments, so its "ok" also proves the exact
  // command line.
  const std::vector<Case> cases = {
      {"complaint on standard error, an unreadable line left out",
       "printf 'pkill: no process found\\n\\377\\376 cp936\\nsecond line\\n' >&2; exit 1",
       {{"error", "Failed to stop process: Error: taskkill command failed\n> pkill: no process found\nsecond line\n"}},
       {"[ERROR] Failed to terminate quarn.exe: Error: taskkill command failed\n> pkill: no process found\nsecond "
        "line\n"}},
      {"only unreadable complaint",
       "printf '\\377oops\\n' >&2; exit 3",
       {{"error", "Failed to stop process: Error: taskkill command failed"}},
       {"[ERROR] Failed to terminate quarn.exe: Error: taskkill command failed"}},
      {"arguments and success",
       "[ \"$*\" = '-KILL -x quarn' ] || exit 9; exit 0",
       {{"ok", "quarn.exe was forcefully stopped: Success: Process terminated via taskkill"}},
       {"[System] Process terminated via taskkill", "[WARNING][System] quarn.exe terminated successfully"}},
      {"no kill program",
       "",
       {{"error", "Failed to stop process: Error: Failed to execute taskkill - No such file or directory"}},
       {"[ERROR] Failed to terminate quarn.exe: Error: Failed to execute taskkill - No such file or directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverStage stage;
    std::filesystem::path bin = stage.path() / "bin";
    std::filesystem::create_directories(bin);
    if (!c.fake_pkill.empty()) write_file(bin / "pkill", "#!/bin/sh\n" + c.fake_pkill + "\n", true);
    // PATH holds nothing but this folder, so a real pkill can't be picked up. The scripts get by
    // with what the shell has built in.
    DriverOutput out = stage.run({{0, {request(4, "stop_quarn")}}}, {"PATH=" + bin.string()});
    Json expected = c.answer;
    expected["id"] = 4;
    Json answer = out.answer(4);
    // A missing key reads as null on both sides, so an answer carrying "ok" and "error" together
    // fails one of the two checks.
    EXPECT_EQ(answer.value("ok", Json()), expected.value("ok", Json()));
    EXPECT_EQ(answer.value("error", Json()), expected.value("error", Json()));
    EXPECT_EQ(out.events(), c.events);
  }
}

TEST(OpenLogDirectory, CreatesAndOpensLogsUnderTheWorkingDirectory) {
  DriverStage stage;
  std::filesystem::path bin = stage.path() / "bin";
  std::filesystem::path opened = stage.path() / "opened";
  // The file manager stand-in records what it was asked to open only once the driver has
  // answered and ended and the test lets it go on: the driver does not wait for it.
  std::filesystem::path release = stage.path() / "release";
  // printf repeats its format for each argument, so the recorded text ends every argument with a
  // bar. A path split in two would give "a|b|" instead of "a b|".
  write_file(bin / "xdg-open",
             "#!/bin/sh\nif " + released(release) + "; then " + write_at_once(opened, "'%s|' \"$@\"") + "; else " +
                 write_at_once(opened, "'not released'") + "; fi\n",
             true);
  std::filesystem::path work = stage.path() / "elsewhere";

  DriverOutput out = stage.run({{0, {request(5, "open_log_directory")}}}, {"PATH=" + bin.string() + ":/usr/bin:/bin"},
                               "mkdir -p elsewhere && cd elsewhere &&");
  // Written only after run() has returned. A driver that waited for the file manager would leave
  // "not released" in the file, and the comparison below would fail.
  write_file(release, "");
  EXPECT_EQ(out.answer(5), (Json{{"id", 5}, {"ok", nullptr}}));
  EXPECT_TRUE(out.events().empty());
  EXPECT_TRUE(std::filesystem::is_directory(work / "logs"));
  EXPECT_FALSE(std::filesystem::exists(stage.app() / "logs")) << "the installation folder is not the working one";
  // The file manager may still be running after the driver has ended, so its record has to be
  // waited for.
  ASSERT_TRUE(within(60s, [&] { return std::filesystem::exists(opened); }));
  EXPECT_EQ(read_file(opened), (work / "logs").string() + "|");
}

TEST(OpenLogDirectory, FailureTexts) {
  struct Case {
    const char* name;
    std::string setup;  // shell fragment run before the driver, in the stage folder
    bool file_manager;
    std::string error;
    bool logs_created;
  };
  // The cases fail at creating the folder, at opening it and at finding the working directory, so
  // only the second leaves a logs folder behind. The last one removes the directory the shell is
  // standing in, and the driver then starts in a place that no longer has a path.
  const std::vector<Case> cases = {
      {"a file named logs", "mkdir -p w && cd w && echo x > logs &&", true,
       "create log directory failed: Not a directory", false},
      {"no file manager", "mkdir -p w && cd w &&", false, "open log directory failed: No such file or directory", true},
      {"working directory gone", "mkdir -p w/gone && cd w/gone && rmdir ../gone &&", true,
       "get log directory failed: get current directory failed: No such file or directory", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverStage stage;
    std::filesystem::path bin = stage.path() / "bin";
    std::filesystem::create_directories(bin);
    if (c.file_manager) write_file(bin / "xdg-open", "#!/bin/sh\nexit 0\n", true);
    DriverOutput out = stage.run({{0, {request(6, "open_log_directory")}}}, {"PATH=" + bin.string()}, c.setup);
    EXPECT_EQ(out.answer(6), (Json{{"id", 6}, {"error", c.error}}));
    // In the first case "logs" does exist, but as a plain file, which is_directory reports as
    // false.
    EXPECT_EQ(std::filesystem::is_directory(stage.path() / "w" / "logs"), c.logs_created);
    EXPECT_TRUE(out.events().empty());
  }
}

}  // namespace
}  // namespace quarn::testing
