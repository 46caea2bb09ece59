#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "support/driver_process.h"

namespace quarn::testing {
namespace {

// The driver prints each event exactly as the JSON writer prints such an object, whatever
// bytes the tool's lines hold: control characters, quotes, backslashes, DEL, non-ASCII.
TEST(DriverLines, EventsAreWrittenAsTheJsonWriterWritesThem) {
  std::string every_ascii;
  for (int c = 1; c < 0x80; ++c) {
    if (c != '\n' && c != '\r') every_ascii += static_cast<char>(c);
  }
  std::vector<std::string> lines = {
      every_ascii + "\n",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \"quoted\" back\\slash\n",
      "tab\there\x7f\r",
  };
  // Plain text is copied eight bytes at a time: a character to escape at every offset of
  // such a word, after and before plain runs.
  for (const std::string special : {"\"", "\\", "\x1f", "\xc3\xa9"}) {
    for (std::size_t before = 0; before < 18; ++before)
      lines.insert(lines.end() - 1, std::string(before, 'a') + special + "bbbbbbbbb\n");
  }  // the line that ends in CR stays last: a CR ends a line only at the end of the output
  TempDir dir;
  std::string bytes;
  for (const std::string& line : lines) bytes += line;
  write_file(dir.path() / "output", bytes);
  write_file(dir.path() / "quarn", "#!/bin/sh\ncat '" + (dir.path() / "output").string() + "'\n", true);

  DriverProcess driver(dir.path());
  driver.send(request(1, "run_quarn", {{"args", Json::array()}}));
  driver.close_input();
  std::vector<std::string> events;
  while (auto line = driver.next_line()) {
    if (line->rfind("{\"event\"", 0) == 0) events.push_back(*line);
  }
  std::vector<std::string> payloads = lines;
  payloads.push_back("Process terminated, exit code: 0");
  ASSERT_EQ(events.size(), payloads.size());
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    EXPECT_EQ(events[i], (Json{{"event", "burn_logs"}, {"payload", payloads[i]}}.dump())) << "event " << i;
  }
}

// Hostile invocation lines: one nested 100,000 levels deep (it used to crash the driver),
// values that are not invocations, and a burst of 10,000 invocations. Each gets an
// answer, in order of reading for the refusals, and the driver ends normally.
TEST(DriverLines, HostileInvocationsAreAnsweredAndNothingCrashes) {
  constexpr int kBurst = 10000;
  TempDir dir;
  DriverProcess driver(dir.path());
  std::thread feed([&] {
    const std::string deep(100000, '[');
    driver.send_text("{\"id\":1,\"cmd\":\"get_app_version\",\"args\":" + deep + std::string(100000, ']') + "}\n");
    driver.send_text("[1,2]\n");
    driver.send_text("{\"id\":2}\n");
    driver.send_text("{\"id\":3,\"cmd\":\"get_app_version\"} trailing\n");
    std::string burst;
    for (int id = 100; id < 100 + kBurst; ++id) burst += request(id, "get_app_version").dump() + "\n";
    driver.send_text(burst);
    driver.close_input();
  });

  std::vector<std::string> refusals;
  std::set<int> answered;
  int repeated = 0;
  while (auto line = driver.next_line()) {
    Json parsed = Json::parse(*line, nullptr, false);
    if (parsed.is_discarded() || !parsed.contains("id")) continue;
    if (parsed["id"].is_null()) {
      refusals.push_back(parsed.value("error", ""));
    } else if (parsed.value("ok", "") == "1.2.0") {
      repeated += !answered.insert(parsed["id"].get<int>()).second;
    }
  }
  feed.join();
  int status = driver.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  ASSERT_EQ(refusals.size(), 4u);
  EXPECT_EQ(refusals[0].rfind("bad request line: nesting deeper than 512 levels at line 1, column ", 0), 0u)
      << refusals[0];
  EXPECT_EQ(refusals[1], "bad request line: not an invocation object");
  EXPECT_EQ(refusals[2], "bad request line: not an invocation object");
  EXPECT_EQ(refusals[3].rfind("bad request line: ", 0), 0u);
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kBurst));
  EXPECT_EQ(repeated, 0);
}

}  // namespace
}  // namespace quarn::testing
