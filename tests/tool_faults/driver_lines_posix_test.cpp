#include <gtest/gtest.h>

#include "driver_process.h"

namespace quarn::testing {
namespace {

// The driver prints each event exactly as the JSON writer prints such an object, whatever
// bytes the tool's lines hold: control characters, quotes, backslashes, DEL, non-ASCII.
TEST(DriverLines, EventsAreWrittenAsTheJsonWriterWritesThem) {
  std::string every_ascii;
  for (int c = 1; c < 0x80; ++c) {
    if (c != '\n' && c != '\r') every_ascii += static_cast<char>(c);
  }
  const std::vector<std::string> lines = {
      every_ascii + "\n",
      "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \"quoted\" back\\slash\n",
      "tab\there\x7f\r",
  };
  TempDir dir;
  std::string bytes = lines[0] + lines[1] + lines[2];
  write_file(dir.path() / "output", bytes);
  write_file(dir.path() / "quarn", "#!/bin/sh\ncat '" + (dir.path() / "output").string() + "'\n", true);

  DriverProcess driver(dir.path());
  driver.send(invocation(1, "run_quarn", {{"args", Json::array()}}));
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

}  // namespace
}  // namespace quarn::testing
