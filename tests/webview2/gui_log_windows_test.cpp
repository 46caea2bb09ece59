// The log of a GUI process that the runner appends every run to stays bounded across
// restarts: past its limit it is set aside, replacing the one set aside before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/webview2/gui_log_webview2.h"

namespace fs = std::filesystem;
using quarn::host::webview2::set_aside_log_larger_than;

namespace {

struct LogCase {
  const char* name;
  std::optional<std::string> log;       // the log's bytes before, or none
  std::optional<std::string> previous;  // the earlier set-aside log, or none
  std::optional<std::string> log_after;
  std::optional<std::string> previous_after;
};

void write(const fs::path& path, const std::optional<std::string>& bytes) {
  if (bytes) std::ofstream(path, std::ios::binary) << *bytes;
}

std::optional<std::string> read(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(GuiLog, SetsAsideOnlyALogPastItsLimit) {
  const std::string at_limit(8, 'a');
  const std::string past_limit(9, 'b');
  const LogCase cases[] = {
      {"no log yet", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a log at the limit stays", at_limit, std::nullopt, at_limit, std::nullopt},
      {"a log past the limit is set aside", past_limit, std::nullopt, std::nullopt, past_limit},
      {"and replaces the one set aside before", past_limit, "older", std::nullopt, past_limit},
      {"a small log leaves the earlier one alone", at_limit, "older", at_limit, "older"},
  };
  const fs::path root = fs::temp_directory_path() / "quarn-gui-log-test";
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root);
    fs::create_directories(root);
    const fs::path log = root / "quarn-gui.log";
    const fs::path previous = root / "quarn-gui.previous.log";
    write(log, c.log);
    write(previous, c.previous);
    set_aside_log_larger_than(log, previous, 8);
    EXPECT_EQ(read(log), c.log_after);
    EXPECT_EQ(read(previous), c.previous_after);
  }
  fs::remove_all(root);
}
