/*
 * Runs the simulator executable as a child process and checks what it prints and how it exits.
 * Settings travel as environment assignments and flags as arguments; the captured standard output
 * is then cut into items, which the tests match against the patterns below. A test that needs one
 * run to affect the next gives both the same working directory. Most expectations are counts or
 * orders taken over the whole list of items, so they depend on the splitting in run_simulator
 * being right.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>
#include <set>

#include "bridge/json.h"
#include "flashing/output_line_reader.h"
#include "platform/process.h"
#include "support/test_files.h"
#include "text/utf8.h"

namespace quarn {
namespace {

// The patterns the progress window reads the tool's output with.
const std::regex kProgress(R"(Board (\d+) burn progress (\d+\.?\d*)%)", std::regex::icase);
// Group 1 is the level, 2 the board and 3 the status; the optional parts are non-capturing, so
// these numbers hold whether or not they are present. "[Burn thread-1][12:00:00] [INFO] Board-1
// [Storage: emmc] Status: SUCCESS" gives INFO, 1 and SUCCESS.
const std::regex kResult(
    R"(\[Burn thread-\d+\]\[\d{2}:\d{2}:\d{2}\]\s*\[(INFO|ERROR|WARN)\]\s*(?:\S+\.\w+:\d+\s*)?Board-(\d+)\s*(?:\[UID: [^\]]+\]\s*)?(?:\[Storage: [^\]]+\]\s*)?Status:\s*(SUCCESS|FAILED))",
    std::regex::icase);
// The least a line must carry when it is neither a result nor a progress line. It is searched for,
// not matched whole, so the tag may stand anywhere in the line.
const std::regex kLevel(R"(\[(INFO|WARNING|ERROR|PROGRESS)\])", std::regex::icase);

// A default-constructed value stands for a run that could not be carried out. Its empty exit code
// equals no number, so a later exit code check fails too.
struct SimRun {
  std::optional<int> exit_code;
  std::vector<OutputItem> items;  // split as the runner splits them
};

// Builds "env [-C dir] QUARN_SIM_STEP_MS=1 environment... simulator args..." and waits for it to
// end. The order matters: env reads its own options first, then assignments, and takes the first
// other word as the command.
SimRun run_simulator(const std::vector<std::string>& environment, const std::vector<std::string>& args,
                     const std::filesystem::path& working_dir = {}) {
  std::vector<std::string> call = environment;
  // Goes in front of the caller's assignments, because env applies them from left to right and the
  // last one wins. A test that passes QUARN_SIM_STEP_MS=5 therefore overrides this 1.
  call.insert(call.begin(), "QUARN_SIM_STEP_MS=1");
  // Inserted last so that it lands ahead of the assignments; after the first assignment env would
  // no longer read -C as an option.
  if (!working_dir.empty()) call.insert(call.begin(), {"-C", working_dir.string()});
  // From here on env passes words through unread, so simulator flags such as -i cannot be mistaken
  // for flags of env itself.
  call.push_back(QUARN_SIMULATOR);
  call.insert(call.end(), args.begin(), args.end());
  Result<platform::CompletedProcess> ran = platform::run_to_completion("env", call);
  EXPECT_TRUE(ran) << ran.error();
  // ASSERT macros need a function that returns void, so the failure is recorded above and this
  // return keeps the empty result from being dereferenced.
  if (!ran) return {};
  const platform::CompletedProcess& done = *ran;
  // Holds for refused flags as well: their error message is expected among the items, that is, on
  // standard output.
  EXPECT_EQ(done.standard_error, "");
  // Every line as it arrives when the tool pauses after each write: a line ends at each
  // CR or LF (CR LF together).
  SimRun run{done.exit_code, {}};
  const std::string& out = done.standard_output;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find_first_of("\r\n", start);
    // One past the terminator, so the line keeps its ending and tests can tell CR from LF. An
    // unterminated last line runs to the end of the text.
    end = end == std::string::npos ? out.size() : end + 1;
    // Keeps CR LF in one piece. For "x\r\ny" the CR is at 1, end becomes 2, and the LF there moves
    // it to 3, giving "x\r\n" and then "y". The bound check covers a CR that is the very last
    // byte.
    if (end < out.size() && out[end - 1] == '\r' && out[end] == '\n') ++end;
    std::string line = out.substr(start, end - start);
    Status valid = check_utf8(line);
    // An invalid line is replaced by the checker's message, so the text of an Error item is not
    // what the tool printed.
    run.items.push_back(valid ? OutputItem{OutputItem::Kind::Line, line}
                              : OutputItem{OutputItem::Kind::Error, valid.error()});
    start = end;
  }
  return run;
}

// Passes a long list of flags with their values, among them one with a space and several with
// commas, and expects a normal run that hands each argument back unsplit.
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
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  // Compared as parsed JSON, so spacing and escaping in the echo do not matter here.
  EXPECT_EQ(Json::parse(first.substr(prefix.size())), Json(args));
}

// One pass over the items gathers the tallies per board and checks each line; the totals are
// compared with the case afterwards.
TEST(Simulator, BoardsReportProgressAndOneResultEach) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    std::vector<std::string> args;
    int exit_code;
    std::map<int, std::string> results;  // board -> SUCCESS / FAILED
  };
  // A board number in QUARN_SIM_FAIL beyond the batch has no effect: with 5 and two boards, both
  // succeed and the exit code stays 0. One failed board is enough for exit code 1, while the other
  // boards still finish.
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
        // A board not seen before reads as 0 here, so its first update passes with any percentage
        // from 0 up. Repeating a percentage is allowed, going back is not.
        EXPECT_GE(percent, last_progress[board]) << line;
        last_progress[board] = percent;
        ++progress_lines[board];
        // Updates in place end in CR; a step worth keeping, and the end, in LF.
        EXPECT_TRUE(line.back() == '\r' || line.back() == '\n') << line;
        if (percent == 100) { EXPECT_EQ(line.back(), '\n'); }
        if (line.back() == '\r') ++in_place[board];
        if (previous_board != 0 && board != previous_board) interleaved = true;
        previous_board = board;
      }
      if (std::regex_search(line, m, kResult)) {
        int board = std::stoi(m[2]);
        EXPECT_EQ(results.count(board), 0u) << "a second result for board " << board;
        results[board] = m[3];
        // The pattern ignores case but this comparison does not, so level and status must be in
        // capitals.
        EXPECT_EQ(m[1], m[3] == "SUCCESS" ? "INFO" : "ERROR");
        // Of the cases above only the one with --storage_type has more than two arguments, and it
        // asks for ufs; the rest get emmc without asking. A new case with more arguments has to
        // fit this rule or change it.
        EXPECT_NE(line.find("[Storage: " + std::string(c.args.size() > 2 ? "ufs" : "emmc") + "]"), std::string::npos);
      } else {
        EXPECT_TRUE(std::regex_search(line, kLevel) || std::regex_search(line, kProgress)) << line;
      }
    }
    // Comparing whole maps also catches a board that gave no result and one that should not exist.
    EXPECT_EQ(results, c.results);
    for (const auto& [board, result] : c.results) {
      // A board without progress lines is created here with a count of 0, so it fails the check
      // instead of being passed over.
      EXPECT_GE(progress_lines[board], 3) << board;
      EXPECT_GE(in_place[board], 2) << board;
      // A failed board may stop at any percentage, so only successful ones must reach 100.
      if (result == "SUCCESS") { EXPECT_EQ(last_progress[board], 100) << board; }
    }
    if (c.results.size() > 1) { EXPECT_TRUE(interleaved) << "boards ran one after the other"; }
  }
}

// The garbage must cost exactly one item: two would mean it spilled into a neighbouring line, none
// that it was valid UTF-8. It does not change the exit code.
TEST(Simulator, GarbageLineIsTheOnlyInvalidLine) {
  SimRun run = run_simulator({"QUARN_SIM_GARBAGE=1"}, {});
  EXPECT_EQ(run.exit_code, 0);
  int errors = 0;
  for (const OutputItem& item : run.items) errors += item.kind == OutputItem::Kind::Error;
  EXPECT_EQ(errors, 1);
}

// A refusal is two lines and exit code 2: the arguments are echoed before they are judged, then
// the first problem is named and no board starts.
TEST(Simulator, RefusesBadFlags) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A word that is itself a flag is not taken as a value, so "-p --reboot" lacks one. Without
  // --batch_num there is one board, which makes "COM3,COM4" one value too many. With three boards,
  // "a,b,c" fits and the two netmasks are what is reported.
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
    // Compared as text, unlike in the first test, so the simulator must space and escape its echo
    // just as dump() does.
    EXPECT_EQ(run.items[0].text, "[INFO] argv: " + Json(c.args).dump() + "\n");
    EXPECT_EQ(run.items[1].text, c.error);
  }
}

// Board number -> {status word, UID} of the result lines of a run.
std::map<int, std::pair<std::string, std::string>> results_of(const SimRun& run) {
  // Stricter than kResult: the UID must be present, the spacing exact and the case as written. A
  // result line that differs is left out, which shows up as a wrong size in the caller.
  static const std::regex kUid(R"(Board-(\d+) \[UID: ([^\]]+)\] \[Storage: [^\]]+\] Status: (SUCCESS|FAILED))");
  std::map<int, std::pair<std::string, std::string>> results;
  std::smatch m;
  for (const OutputItem& item : run.items) {
    if (std::regex_search(item.text, m, kUid)) results[std::stoi(m[1])] = {m[3], m[2]};
  }
  return results;
}

// A board that fails once is remembered by what names it on the command line, so a retry
// that renumbers the failed boards succeeds for them, and keeps each board's UID.
TEST(Simulator, FailOnceFailsABoardOnlyOnItsFirstTry) {
  struct Case {
    const char* name;
    std::vector<std::string> first;  // four boards
    std::vector<std::string> retry;  // boards 2 and 4 of the first run, as boards 1 and 2
    std::string remembered;          // the memory file afterwards
  };
  const std::vector<Case> cases = {
      {"serial ports",
       {"-l", "serial", "--batch_num", "4", "--baudrate", "1,1,1,1", "--serial", "COM3,COM5,COM7,COM9"},
       {"-l", "serial", "--batch_num", "2", "--baudrate", "1,1", "--serial", "COM5,COM9"},
       "COM5\nCOM9\n"},
      {"board addresses",
       {"-l", "ethernet", "--batch_num", "4", "--board_ip", "10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4"},
       {"-l", "ethernet", "--batch_num", "2", "--board_ip", "10.0.0.2,10.0.0.4"},
       "10.0.0.2\n10.0.0.4\n"},
      // Without ports or addresses only the numbers name the boards: the retry's boards 1
      // and 2 are not the ones that failed, but board 2 counts as tried.
      {"board numbers on USB", {"-l", "usb", "--batch_num", "4"}, {"-l", "usb", "--batch_num", "2"}, "2\n4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The memory file is written to the working directory. Both runs of a case share this folder,
    // and a new one for each case starts without a memory.
    quarn::testing::TempDir dir;
    SimRun first = run_simulator({"QUARN_SIM_FAIL_ONCE=2,4"}, c.first, dir.path());
    EXPECT_EQ(first.exit_code, 1);
    auto before = results_of(first);
    ASSERT_EQ(before.size(), 4u);
    EXPECT_EQ(before[1].first, "SUCCESS");
    EXPECT_EQ(before[2].first, "FAILED");
    EXPECT_EQ(before[3].first, "SUCCESS");
    EXPECT_EQ(before[4].first, "FAILED");
    EXPECT_EQ(quarn::testing::read_file(dir.path() / "quarn-sim-fail-once.txt"), c.remembered);

    // The environment is the same as before, so only the memory file can make a difference. In the
    // serial case board 2 is now COM9, which is on the list to fail but already remembered, so it
    // succeeds.
    SimRun retry = run_simulator({"QUARN_SIM_FAIL_ONCE=2,4"}, c.retry, dir.path());
    EXPECT_EQ(retry.exit_code, 0);
    auto after = results_of(retry);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].first, "SUCCESS");
    EXPECT_EQ(after[2].first, "SUCCESS");
    // On USB the retry's board 1 is not the first run's board 2, so their UIDs are not compared.
    // The name is made a std::string because comparing two char pointers would compare addresses.
    if (std::string(c.name) != "board numbers on USB") {
      EXPECT_EQ(after[1].second, before[2].second) << "the UID follows the board, not its number";
      EXPECT_EQ(after[2].second, before[4].second);
    }
    EXPECT_EQ(quarn::testing::read_file(dir.path() / "quarn-sim-fail-once.txt"), c.remembered) << "nothing new failed";
  }
}

// Eight distinct counts need all eight boards present and no two alike; if two boards both took 12
// steps, the set would hold only 7.
TEST(Simulator, EachBoardOfABatchTakesItsOwnTime) {
  SimRun run = run_simulator({}, {"--batch_num", "8"});
  std::map<int, int> steps;  // progress lines per board
  std::smatch m;
  for (const OutputItem& item : run.items) {
    if (std::regex_search(item.text, m, kProgress)) ++steps[std::stoi(m[1])];
  }
  std::set<int> distinct;
  for (const auto& [board, count] : steps) distinct.insert(count);
  EXPECT_EQ(distinct.size(), 8u) << "boards with the same number of steps";
}

TEST(Simulator, StalledBoardPausesHalfWayWhileTheOthersGoOn) {
  // At this pace boards 1 and 3 end within half a second; board 2, the quickest, would
  // end first without its pause of a second.
  const auto started = std::chrono::steady_clock::now();
  // The 5 replaces the 1 that run_simulator sets, which slows the boards enough for their order to
  // be visible.
  SimRun run = run_simulator({"QUARN_SIM_STEP_MS=5", "QUARN_SIM_STALL=2", "QUARN_SIM_STALL_S=1"}, {"--batch_num", "3"});
  // Only a lower limit, so a slow machine cannot fail this check.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(run.exit_code, 0);
  std::vector<std::string> order;  // "half 2", "result 1", ... in output order
  std::smatch m;
  for (const OutputItem& item : run.items) {
    if (item.text.find("Board 2: boot partitions written") != std::string::npos) order.push_back("half 2");
    if (std::regex_search(item.text, m, kResult)) order.push_back("result " + m[2].str());
  }
  // The exact list also proves that each of these lines came once.
  EXPECT_EQ(order, (std::vector<std::string>{"half 2", "result 1", "result 3", "result 2"}));
  // Board 2 prints nothing between its half-way line and the other boards' results.
  bool paused = false, printed_while_paused = false;
  for (const OutputItem& item : run.items) {
    if (item.text.find("Board 2: boot partitions written") != std::string::npos) paused = true;
    // Board 3 is the last of the others to finish in the order checked above, so its result closes
    // the span in which board 2 must be silent.
    if (std::regex_search(item.text, m, kResult) && m[2] == "3") paused = false;
    if (paused && std::regex_search(item.text, m, kProgress) && m[1] == "2") printed_while_paused = true;
  }
  EXPECT_FALSE(printed_while_paused);
}

}  // namespace
}  // namespace quarn
