// The burn report of a run the page names by its id says what the run's records say, also
// where the page could not read a board's result line; without an id it holds the page's rows.
#include <gtest/gtest.h>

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

TEST(WriteBurnReportCommand, TakesResultsUidsAndStorageFromTheRecordsOfTheNamedRun) {
  struct Case {
    const char* name;
    Json report_args;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"the run's id: the records' results", Json{{"rows", kPageRows}, {"run_id", "run-7"}},
       "2,COM3,," + kRecordedUid + ",8 GB,success,2025-03-01T14:05:09+08:00,,,,,\r\n" +
           "4,COM4,,C-4,8 GB,failed,2025-03-01T14:05:09+08:00,2025-03-01T14:05:12+08:00,3.0,,,\r\n"
           "5,COM5,,,,unfinished,2025-03-01T14:05:09+08:00,,,,,\r\n"},
      {"no id (an older page): the page's rows", Json{{"rows", kPageRows}},
       "2,COM3,,,,unfinished,2025-03-01T14:05:09+08:00,,,,,\r\n"
       "4,COM4,,C-4,8 GB,failed,2025-03-01T14:05:09+08:00,2025-03-01T14:05:12+08:00,3.0,,,\r\n"
       "5,COM5,,,,unfinished,2025-03-01T14:05:09+08:00,,,,,\r\n"},
      {"an id the station has no records of: the page's rows", Json{{"rows", kPageRows}, {"run_id", "run-unknown"}},
       "2,COM3,,,,unfinished,2025-03-01T14:05:09+08:00,,,,,\r\n"
       "4,COM4,,C-4,8 GB,failed,2025-03-01T14:05:09+08:00,2025-03-01T14:05:12+08:00,3.0,,,\r\n"
       "5,COM5,,,,unfinished,2025-03-01T14:05:09+08:00,,,,,\r\n"},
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
    const Json run{{"run_id", "run-7"}, {"boards", {{{"board", 2}}, {{"board", 4}}, {{"board", 5}}}}};
    DriverOutput out = stage.run_with({{{0, {request(1, "run_quarn", {{"args", kArgs}, {"run", run}})}},
                                        {0, {request(2, "write_burn_report", c.report_args)}, 1},
                                        {0, {request(3, "find_board_records", {{"uid", kRecordedUid}})}, 2}}});
    ASSERT_TRUE(out.answer(1).contains("ok")) << out.answer(1) << out.errors;
    const Json answer = out.answer(2);
    ASSERT_TRUE(answer.contains("ok")) << answer;
    EXPECT_EQ(read_file(answer["ok"].get<std::string>()), kHeader + c.rows);

    // The station store's record of board 2 says the same as the report with the id.
    const Json records = out.answer(3);
    ASSERT_TRUE(records.contains("ok")) << records;
    EXPECT_EQ(records["ok"]["source"], "station");
    ASSERT_EQ(records["ok"]["records"].size(), 1u) << records;
    const Json& record = records["ok"]["records"][0];
    EXPECT_EQ(record["board"], 2);
    EXPECT_EQ(record["result"], "success");
    EXPECT_EQ(record["storage"], "8 GB");
  }
}

}  // namespace
}  // namespace quarn::testing
