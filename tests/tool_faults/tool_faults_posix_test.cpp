// Faults of the flashing tool, injected through real processes and the headless driver:
// every line the tool wrote arrives once and in order, the exit line comes last, and the
// driver still answers afterwards.
#include <gtest/gtest.h>

#include "support/driver_process.h"

namespace quarn::testing {
namespace {

using namespace std::chrono_literals;

// A stage with the tool `quarn` (a shell script) beside the driver.
class ToolFault : public ::testing::Test {
 protected:
  void tool(const std::string& body) { write_file(dir.path() / "quarn", "#!/bin/sh\n" + body + "\n", true); }
  std::filesystem::path file(const std::string& name) const { return dir.path() / name; }
  std::string sh_path(const std::string& name) const { return "'" + file(name).string() + "'"; }

  // Runs the tool to its end through a driver; then checks that the driver still answers.
  std::vector<std::string> run_to_end(DriverProcess& driver) {
    driver.send(request(1, "run_quarn", {{"args", Json::array()}}));
    std::vector<Json> lines = driver.until_answer(1);
    EXPECT_EQ(lines.back(), (Json{{"id", 1}, {"ok", "quarn started successfully"}}));
    driver.send(request(2, "get_app_version"));
    EXPECT_EQ(driver.until_answer(2).back(), (Json{{"id", 2}, {"ok", "1.2.0"}})) << "the driver stopped answering";
    return payloads(lines);
  }

  TempDir dir;
};

TEST_F(ToolFault, KilledInTheMiddleOfALine) {
  tool("printf 'one\\ntwo\\npart'; kill -KILL $$");
  DriverProcess driver(dir.path());
  EXPECT_EQ(run_to_end(driver),
            (std::vector<std::string>{"one\n", "two\n", "part", "Process terminated, exit code: -1"}));
}

// The tool closes both output streams and runs on: the run ends with the tool, not with
// its streams.
TEST_F(ToolFault, ClosesItsStreamsAndRunsOn) {
  tool("echo before; exec >&- 2>&-; sleep 2.5; exit 4");
  DriverProcess driver(dir.path());
  // Exit code 4 is known only once the tool has ended.
  EXPECT_EQ(run_to_end(driver), (std::vector<std::string>{"before\n", "Process terminated, exit code: 4"}));
}

TEST_F(ToolFault, ClosesItsStreamsAndIsStopped) {
  tool("echo $$ > " + sh_path("pid") + "; echo before; exec >&- 2>&-; while :; do sleep 0.2; done");
  DriverProcess driver(dir.path());
  driver.send(request(1, "run_quarn", {{"args", Json::array()}}));
  const int pid = std::stoi(wait_for_file(file("pid")));
  ASSERT_TRUE(within(5s, [&] { return process_name(pid) == "quarn\n"; }));
  driver.send(request(2, "stop_quarn"));
  std::vector<Json> lines = driver.until_answer(1);
  // The stop's own lines and the run's exit line come in no fixed order: the run's exit
  // line is the last of the run's lines.
  std::vector<std::string> events = payloads(lines);
  std::erase_if(events, [](const std::string& event) {
    return event == "[System] Process terminated via taskkill" ||
           event == "[WARNING][System] quarn.exe terminated successfully";
  });
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "before\n");
  EXPECT_EQ(events.back(), "Process terminated, exit code: -1");
  EXPECT_EQ(lines.back(), (Json{{"id", 1}, {"ok", "quarn started successfully"}}));
  // The stop's own answer comes before or after the run's.
  bool stop_answered = false;
  for (const Json& line : lines) stop_answered |= line.contains("id") && line["id"] == 2;
  if (!stop_answered) {
    std::vector<Json> rest = driver.until_answer(2);
    lines.insert(lines.end(), rest.begin(), rest.end());
  }
  bool stopped = false;
  for (const Json& line : lines) {
    if (line.contains("id") && line["id"] == 2) {
      stopped = line.value("ok", "") == "quarn.exe was forcefully stopped: Success: Process terminated via taskkill";
    }
  }
  EXPECT_TRUE(stopped);
  driver.send(request(3, "get_app_version"));
  EXPECT_EQ(driver.until_answer(3).back(), (Json{{"id", 3}, {"ok", "1.2.0"}}));
}

// A child of the tool inherits its output pipes and outlives it: once the tool has ended
// the run waits a little for the pipes, then relays their complete lines and ends. The
// child is not ended. Both write into the one pipe, so the tool writes first and ends only
// once the child has written: the pipe then holds the same bytes on every run.
TEST_F(ToolFault, AChildHoldsTheStreamsAfterTheToolHasEnded) {
  tool("echo from-tool; sh -c 'echo from-child; printf unterminated; echo $$ > " + sh_path("child") +
       "; exec sleep 300' & while [ ! -s " + sh_path("child") + " ]; do sleep 0.05; done; exit 3");
  DriverProcess driver(dir.path());
  std::vector<std::string> events = run_to_end(driver);
  const int child = std::stoi(wait_for_file(file("child")));
  EXPECT_TRUE(alive(child)) << "the run waited for the child, or ended it";
  ::kill(child, SIGKILL);

  EXPECT_EQ(events, (std::vector<std::string>{"from-tool\n", "from-child\n", "Process terminated, exit code: 3"}));
}

// A gigabyte as fast as the tool can write it, while the receiving side pauses now and
// then: every line arrives in order, and the driver's memory stays bounded because the
// relay's back-pressure reaches the tool.
TEST_F(ToolFault, AGigabyteIntoASlowReceiver) {
  constexpr long kLines = 1000000;  // of 1001 bytes: a zero-padded counter and LF
  constexpr std::size_t kWidth = 1000;
  tool("exec seq -f '%0" + std::to_string(kWidth) + ".0f' 1 " + std::to_string(kLines));
  DriverProcess driver(dir.path());
  driver.send(request(1, "run_quarn", {{"args", Json::array()}}));
  driver.close_input();

  const std::string head = "{\"event\":\"burn_logs\",\"payload\":\"";
  const std::string tail = "\\n\"}";
  long expected = 1;
  std::string last;
  std::size_t next_pause = 64u << 20;
  while (auto line = driver.next_line()) {
    if (driver.bytes_read() >= next_pause) {
      std::this_thread::sleep_for(300ms);  // the receiver stalls
      next_pause += 64u << 20;
    }
    if (line->rfind(head, 0) != 0) {
      last = *line;
      continue;
    }
    if (line->size() == head.size() + kWidth + tail.size() &&
        line->compare(line->size() - tail.size(), tail.size(), tail) == 0) {
      ASSERT_EQ(std::stol(line->substr(head.size(), kWidth)), expected) << "a line lost, repeated or out of order";
      ++expected;
    } else {
      last = *line;
    }
  }
  rusage usage{};
  int status = driver.wait(&usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(expected, kLines + 1);
  EXPECT_EQ(last, "{\"id\":1,\"ok\":\"quarn started successfully\"}");
  std::printf("bridge-driver peak resident set while relaying 1 GB: %ld KiB\n", usage.ru_maxrss);
  RecordProperty("peak_rss_kib", static_cast<int>(usage.ru_maxrss));
  EXPECT_LT(usage.ru_maxrss, 64 * 1024);
}

// The driver is killed during a run whose tool has started a child of its own: within a
// second nothing of that run is left (the guard ends the tool's whole group).
TEST_F(ToolFault, NothingOfTheRunOutlivesAKilledDriver) {
  tool("echo $$ > " + sh_path("tool") + "; sh -c 'echo $$ > " + sh_path("child") +
       "; exec sleep 300' & echo started; while :; do sleep 0.2; done");
  DriverProcess driver(dir.path());
  driver.send(request(1, "run_quarn", {{"args", Json::array()}}));
  const int tool_pid = std::stoi(wait_for_file(file("tool")));
  const int child = std::stoi(wait_for_file(file("child")));
  auto tool_stat = process_stat(tool_pid);
  ASSERT_TRUE(tool_stat);
  const int group = tool_stat->pgrp;
  // The tool keeps its name, so the stop by name still finds it; its guard has another.
  EXPECT_EQ(process_name(tool_pid), "quarn\n");
  EXPECT_EQ(process_name(tool_stat->ppid), "quarn-guard\n");
  EXPECT_EQ(group, tool_stat->ppid);
  ASSERT_EQ(process_stat(child)->pgrp, group);

  ::kill(driver.pid(), SIGKILL);
  driver.wait();
  EXPECT_TRUE(within(1s, [&] { return live_members(group).empty(); }))
      << live_members(group).size() << " processes of the run left";
  EXPECT_FALSE(alive(tool_pid));
  EXPECT_FALSE(alive(child));
  for (int pid : live_members(group)) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace quarn::testing
