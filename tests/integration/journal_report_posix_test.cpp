// The burn report of a run the page names by its id says what the run's records say, every
// column of them, also where the page could not read a board's result line or saw another
// end; without an id it holds the page's rows.
#include <gtest/gtest.h>

#include <regex>

#include "support/bridge_driver.h"

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kArgs = {"-p", "K2",          "-l", "serial",   "-i",
                                        "",   "--batch_num", "3",  "--serial", "COM3,COM4,COM5"};

std::string result_line(int board, const std::string& uid, const char* status) {
  return "[Burn thread-" + std::to_string(board) + "][10:00:0" + std::to_string(board) + "] [INFO] task.py:88 Board-" +
         std::to_string(board) + " [UID: " + uid + "] [Storage: 8 GB] Status: " + status;
}

// What the page saw: board 2's result line (a UID with a byte that is not UTF-8) was shown
// as the decoder's description, so the page still has it running.
const Json kPageRows = Json::parse(R"([
  {"board": 2, "port": "COM3", "uid": "", "storage": "", "result": "unfinished",
   "started": "2025-03-01T14:05:09+08:00"},
  {"board": 4, "port": "COM4", "uid": "C-4", "storage": "8 GB", "result": "failed",
   "started": "2025-03-01T14:05:09+08:00", "finished": "2025-03-01T14:05:12+08:00", "seconds": "3.0"},
  {"board": 5, "port": "COM5", "result": "unfinished", "started": "2025-03-01T14:05:09+08:00"}])");

// The tool's UID "A\xff" "B" as the records keep it: the byte that is not UTF-8 replaced.
const std::string kRecordedUid =
    "A\xEF\xBF\xBD"
    "B";

const std::string kHeader =
    "\xEF\xBB\xBF"
    "board,port,board_ip,uid,storage,result,started,finished,seconds,work_order,board_serial,rework\r\n";

// A record's time as the report writes it: to the second, with its offset.
std::string to_second(const std::string& iso) {
  const std::size_t dot = iso.find('.');
  if (dot == std::string::npos) return iso;
  return iso.substr(0, dot) + iso.substr(iso.find_first_of("+-Z", dot));
}

// The report's lines after the header, each split at its commas (no field here holds one).
std::vector<std::vector<std::string>> report_lines(const std::string& csv) {
  std::vector<std::vector<std::string>> lines;
  std::size_t from = csv.find("\r\n") + 2;
  for (std::size_t end; (end = csv.find("\r\n", from)) != std::string::npos; from = end + 2) {
    std::vector<std::string> fields;
    const std::string line = csv.substr(from, end - from);
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
      fields.push_back(line.substr(start, comma - start));
    }
    fields.push_back(line.substr(start));
    lines.push_back(std::move(fields));
  }
  return lines;
}

TEST(WriteBurnReportCommand, TakesEveryColumnFromTheRecordsOfTheNamedRun) {
  struct Case {
    const char* name;
    Json report_args;
    std::string rows;  // "" when the rows come from the records
  };
  const std::string page_rows =
      "2,COM3,,,,unfinished,2025-03-01T14:05:09+08:00,,,,,\r\n"
      "4,COM4,,C-4,8 GB,failed,2025-03-01T14:05:09+08:00,2025-03-01T14:05:12+08:00,3.0,,,\r\n"
      "5,COM5,,,,unfinished,2025-03-01T14:05:09+08:00,,,,,\r\n";
  const std::vector<Case> cases = {
      {"the run's id: the records' rows", Json{{"rows", kPageRows}, {"run_id", "run-7"}}, ""},
      {"no id (an older page): the page's rows", Json{{"rows", kPageRows}}, page_rows},
      {"an id the station has no records of: the page's rows", Json{{"rows", kPageRows}, {"run_id", "run-unknown"}},
       page_rows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverStage stage(false);
    stage.script("app/quarn", "echo '" +
                                  result_line(1,
                                              "A\xff"
                                              "B",
                                              "SUCCESS") +
                                  "'\necho '" + result_line(2, "C-4", "FAILED") + "'\nexit 1");
    const Json run{{"run_id", "run-7"},
                   {"work_order", "WO-7"},
                   {"boards", {{{"board", 2}, {"serial", "SN-2"}}, {{"board", 4}, {"rework", true}}, {{"board", 5}}}}};
    DriverOutput out = stage.run_with({{{0, {request(1, "run_quarn", {{"args", kArgs}, {"run", run}})}},
                                        {0, {request(2, "write_burn_report", c.report_args)}, 1},
                                        {0, {request(3, "find_board_records", {{"uid", kRecordedUid}})}, 2},
                                        {0, {request(4, "find_board_records", {{"uid", "C-4"}})}, 3}}});
    ASSERT_TRUE(out.answer(1).contains("ok")) << out.answer(1) << out.errors;
    const Json answer = out.answer(2);
    ASSERT_TRUE(answer.contains("ok")) << answer;
    const std::string report = read_file(answer["ok"].get<std::string>());
    ASSERT_EQ(report.rfind(kHeader, 0), 0u) << report;

    // The station store's records of boards 2 and 4.
    const Json second = out.answer(3), fourth = out.answer(4);
    ASSERT_TRUE(second.contains("ok") && fourth.contains("ok")) << second << fourth;
    ASSERT_EQ(second["ok"]["records"].size(), 1u) << second;
    ASSERT_EQ(fourth["ok"]["records"].size(), 1u) << fourth;
    const Json& board2 = second["ok"]["records"][0];
    const Json& board4 = fourth["ok"]["records"][0];
    EXPECT_EQ(board2["board"], 2);
    EXPECT_EQ(board2["result"], "success");
    EXPECT_EQ(board4["board"], 4);
    if (!c.rows.empty()) {
      EXPECT_EQ(report, kHeader + c.rows);
      continue;
    }
    const auto lines = report_lines(report);
    ASSERT_EQ(lines.size(), 3u) << report;
    const std::string started = to_second(board2["started_at"]);
    EXPECT_EQ(board4["started_at"], board2["started_at"]);  // every board starts with the run
    using Fields = std::vector<std::string>;
    EXPECT_EQ(lines[0], (Fields{"2", "COM3", "", kRecordedUid, "8 GB", "success", started,
                                to_second(board2["finished_at"]), lines[0][8], "WO-7", "SN-2", "0"}));
    EXPECT_EQ(lines[1], (Fields{"4", "COM4", "", "C-4", "8 GB", "failed", started, to_second(board4["finished_at"]),
                                lines[1][8], "WO-7", "", "1"}));
    // Unfinished: its record's close at the run's end is no finish.
    EXPECT_EQ(lines[2], (Fields{"5", "COM5", "", "", "", "unfinished", started, "", "", "WO-7", "", "0"}));
    for (int i : {0, 1}) EXPECT_TRUE(std::regex_match(lines[i][8], std::regex(R"(\d+\.\d)"))) << lines[i][8];
  }
}

}  // namespace
}  // namespace quarn::testing
