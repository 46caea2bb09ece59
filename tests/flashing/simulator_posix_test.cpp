#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "bridge/json.h"
#include "flashing/output_line_reader.h"
#include "platform/process.h"
#include "text/utf8.h"

namespace quarn {
namespace {

// The patterns the progress window reads the tool's output with.
const std::regex kProgress(R"(Board (\d+) burn progress (\d+\.?\d*)%)", std::regex::icase);
const std::regex kResult(
    R"(\[Burn thread-\d+\]\[\d{2}:\d{2}:\d{2}\]\s*\[(INFO|ERROR|WARN)\]\s*(?:\S+\.\w+:\d+\s*)?Board-(\d+)\s*(?:\[UID: [^\]]+\]\s*)?(?:\[Storage: [^\]]+\]\s*)?Status:\s*(SUCCESS|FAILED))",
    std::regex::icase);
const std::regex kLevel(R"(\[(INFO|WARNING|ERROR|PROGRESS)\])", std::regex::icase);

struct SimRun {
  std::optional<int> exit_code;
  std::vector<OutputItem> items;  // split as the runner splits them
};

SimRun run_simulator(const std::vector<std::string>& environment, const std::vector<std::string>& args) {
  std::vector<std::string> call = environment;
  call.insert(call.begin(), "QUARN_SIM_STEP_MS=1");
  call.push_back(QUARN_SIMULATOR);
  call.insert(call.end(), args.begin(), args.end());
  platform::CompletedProcess done = platform::run_to_completion("env", call);
  EXPECT_TRUE(done.started) << done.error;
  EXPECT_EQ(done.standard_error, "");
  // Every line as it arrives when the tool pauses after each write: a line ends at each
  // CR or LF (CR LF together).
  SimRun run{done.exit_code, {}};
  const std::string& out = done.standard_output;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find_first_of("\r\n", start);
    end = end == std::string::npos ? out.size() : end + 1;
    if (end < out.size() && out[end - 1] == '\r' && out[end] == '\n') ++end;
    std::string line = out.substr(start, end - start);
    Status valid = check_utf8(line);
    run.items.push_back(valid ? OutputItem{OutputItem::Kind::Line, line}
                              : OutputItem{OutputItem::Kind::Error, valid.error()});
    start = end;
  }
  return run;
}

TEST(Simulator, FirstLineEchoesTheArguments) {
  const std::vector<std::string> args = {"-V",
                                         "info",
                                         "-p",
                                         "K2",
                                         "-l",
                                         "serial",
                                         "-d",
                                         "fastboot",
                                         "--storage_type",
                                         "emmc",
                                         "--security_type",
                                         "secure",
                                         "-i",
                                         "/img dir",
                                         "--batch_num",
                                         "2",
                                         "--baudrate",
                                         "115200,921600",
                                         "--serial",
                                         "COM3,COM4",
                                         "--select_part",
                                         "boot,system",
                                         "--fetch_part",
                                         "--erase_scrub",
                                         "--reboot",
                                         "--boot_check",
                                         "--usb_port",
                                         "usb3.0"};
  SimRun run = run_simulator({}, args);
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_FALSE(run.items.empty());
  const std::string prefix = "[INFO] argv: ";
  const std::string& first = run.items[0].text;
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  EXPECT_EQ(Json::parse(first.substr(prefix.size())), Json(args));
}

TEST(Simulator, BoardsReportProgressAndOneResultEach) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> args;
    int exit_code;
    std::map<int, std::string> results;  // board -> SUCCESS / FAILED
  };
  const std::vector<Case> cases = {
      {"one board", {}, {"-p", "K2"}, 0, {{1, "SUCCESS"}}},
      {"three boards", {}, {"--batch_num", "3"}, 0, {{1, "SUCCESS"}, {2, "SUCCESS"}, {3, "SUCCESS"}}},
      {"board 2 fails", {"QUARN_SIM_FAIL=2"}, {"--batch_num", "3"}, 1, {{1, "SUCCESS"}, {2, "FAILED"}, {3, "SUCCESS"}}},
      {"every board fails", {"QUARN_SIM_FAIL=1,2"}, {"--batch_num", "2"}, 1, {{1, "FAILED"}, {2, "FAILED"}}},
      {"a failing board that is not there",
       {"QUARN_SIM_FAIL=5"},
       {"--batch_num", "2"},
       0,
       {{1, "SUCCESS"}, {2, "SUCCESS"}}},
      {"eight boards",
       {},
       {"--batch_num", "8", "--storage_type", "ufs"},
       0,
       {{1, "SUCCESS"},
        {2, "SUCCESS"},
        {3, "SUCCESS"},
        {4, "SUCCESS"},
        {5, "SUCCESS"},
        {6, "SUCCESS"},
        {7, "SUCCESS"},
        {8, "SUCCESS"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimRun run = run_simulator(c.environment, c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    std::map<int, std::string> results;
    std::map<int, double> last_progress;
    std::map<int, int> progress_lines;
    std::map<int, int> in_place;
    bool interleaved = false;
    int previous_board = 0;
    for (const OutputItem& item : run.items) {
      ASSERT_EQ(item.kind, OutputItem::Kind::Line) << item.text;
      const std::string& line = item.text;
      std::smatch m;
      if (std::regex_search(line, m, kProgress)) {
        int board = std::stoi(m[1]);
        double percent = std::stod(m[2]);
        EXPECT_GE(percent, last_progress[board]) << line;
        last_progress[board] = percent;
        ++progress_lines[board];
        // Updates in place end in CR; a step worth keeping, and the end, in LF.
        EXPECT_TRUE(line.back() == '\r' || line.back() == '\n') << line;
        if (percent == 100) EXPECT_EQ(line.back(), '\n');
        if (line.back() == '\r') ++in_place[board];
        if (previous_board != 0 && board != previous_board) interleaved = true;
        previous_board = board;
      }
      if (std::regex_search(line, m, kResult)) {
        int board = std::stoi(m[2]);
        EXPECT_EQ(results.count(board), 0u) << "a second result for board " << board;
        results[board] = m[3];
        EXPECT_EQ(m[1], m[3] == "SUCCESS" ? "INFO" : "ERROR");
        EXPECT_NE(line.find("[Storage: " + std::string(c.args.size() > 2 ? "ufs" : "emmc") + "]"), std::string::npos);
      } else {
        EXPECT_TRUE(std::regex_search(line, kLevel) || std::regex_search(line, kProgress)) << line;
      }
    }
    EXPECT_EQ(results, c.results);
    for (const auto& [board, result] : c.results) {
      EXPECT_GE(progress_lines[board], 3) << board;
      EXPECT_GE(in_place[board], 2) << board;
      if (result == "SUCCESS") EXPECT_EQ(last_progress[board], 100) << board;
    }
    if (c.results.size() > 1) EXPECT_TRUE(interleaved) << "boards ran one after the other";
  }
}

TEST(Simulator, GarbageLineIsTheOnlyInvalidLine) {
  SimRun run = run_simulator({"QUARN_SIM_GARBAGE=1"}, {});
  EXPECT_EQ(run.exit_code, 0);
  int errors = 0;
  for (const OutputItem& item : run.items) errors += item.kind == OutputItem::Kind::Error;
  EXPECT_EQ(errors, 1);
}

TEST(Simulator, RefusesBadFlags) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--bogus"}, "[ERROR] unknown flag --bogus\n"},
      {{"-p"}, "[ERROR] missing value for flag -p\n"},
      {{"-p", "--reboot"}, "[ERROR] missing value for flag -p\n"},
      {{"-i", "-l", "usb"}, "[ERROR] missing value for flag -i\n"},
      {{"--batch_num", "9"}, "[ERROR] --batch_num must be 1 to 8, got 9\n"},
      {{"--batch_num", "0"}, "[ERROR] --batch_num must be 1 to 8, got 0\n"},
      {{"--batch_num", "2", "--serial", "COM3"}, "[ERROR] --serial has 1 values for 2 boards\n"},
      {{"--serial", "COM3,COM4"}, "[ERROR] --serial has 2 values for 1 boards\n"},
      {{"--batch_num", "3", "--board_ip", "a,b,c", "--netmask", "m,m"},
       "[ERROR] --netmask has 2 values for 3 boards\n"},
      {{"--usb_port", "usb2.0"}, "[ERROR] --usb_port takes only usb3.0, got usb2.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Json(c.args).dump());
    SimRun run = run_simulator({}, c.args);
    EXPECT_EQ(run.exit_code, 2);
    ASSERT_EQ(run.items.size(), 2u);
    EXPECT_EQ(run.items[0].text, "[INFO] argv: " + Json(c.args).dump() + "\n");
    EXPECT_EQ(run.items[1].text, c.error);
  }
}

}  // namespace
}  // namespace quarn
