#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "support/bridge_driver.h"

namespace quarn::testing {
namespace {

// A tool that writes 100 MiB without a single line terminator: the application must
// relay it in bounded pieces instead of holding it all.
TEST(RunQuarn, AHundredMegabyteLineKeepsMemoryBounded) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  DriverStage stage(false);
  write_file(stage.app() / "quarn", "#!/bin/sh\nhead -c 104857600 /dev/zero | tr '\\0' x\n", true);
  write_file(stage.path() / "requests.jsonl", request(1, "run_quarn", {{"args", Json::array()}}).dump() + "\n");

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int input = ::open((stage.path() / "requests.jsonl").c_str(), O_RDONLY);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(input, 0);
    ::dup2(out[1], 1);
    ::dup2(null, 2);  // the relay copy of 100 MiB
    ::close(out[0]);
    ::chdir(stage.path().c_str());
    ::setenv("XDG_DATA_HOME", (stage.path() / "data").c_str(), 1);  // the run's records stay in the stage
    ::execl("app/bridge-driver", "bridge-driver", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);

  // Count the events as they stream by, without keeping them.
  std::size_t events = 0, full_lines = 0, longest = 0;
  std::string last, pending;
  char buffer[1 << 16];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      Json parsed = Json::parse(line, nullptr, false);
      if (parsed.is_discarded() || parsed.value("event", "") != "burn_logs") {
        last = line;
        continue;
      }
      const std::string payload = parsed["payload"].get<std::string>();
      ++events;
      longest = std::max(longest, payload.size());
      full_lines += payload.size() == kMiB && payload.find_first_not_of('x') == std::string::npos;
      last = payload;
    }
  }
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(full_lines, 100u);
  EXPECT_EQ(events, 101u);  // 100 pieces and the exit-code line
  EXPECT_EQ(longest, kMiB);
  EXPECT_EQ(last, "{\"id\":1,\"ok\":\"quarn started successfully\"}");
  const long peak_kib = usage.ru_maxrss;
  std::printf("bridge-driver peak resident set while relaying 100 MiB: %ld KiB\n", peak_kib);
  RecordProperty("peak_rss_kib", static_cast<int>(peak_kib));
  EXPECT_LT(peak_kib, 48 * 1024);
}

}  // namespace
}  // namespace quarn::testing
