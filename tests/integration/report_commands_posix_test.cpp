/*
 * Sends batches of numbered requests to the bridge program and checks both the JSON answers and
 * the files left on disk. A stage supplies the working and application folders, one `run` carries
 * a whole batch, and answers are then looked up by request id. Good and failing requests share a
 * batch, so a failure must not stop the later requests from being answered.
 */
#include <gtest/gtest.h>

#include <regex>

#include "support/bridge_driver.h"

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

TEST(SaveTextFileCommand, WritesAndAnswersTheSystemsText) {
  DriverStage stage;
  const std::string target = (stage.path() / "saved.txt").string();
  const std::string text = "[INFO] argv: []\nBoard 1 burn progress 1%\n中文\n";
  DriverOutput out = stage.run(
      {{0,
        {request(1, "save_text_file", {{"path", target}, {"text", text}}),
         request(2, "save_text_file", {{"path", (stage.app() / "bridge-driver" / "below").string()}, {"text", "x"}}),
         request(3, "save_text_file", {{"path", target}}),
         request(4, "save_text_file", {{"path", ""}, {"text", "x"}})}}});
  EXPECT_EQ(out.answer(1), (Json{{"id", 1}, {"ok", nullptr}}));
  // `bridge-driver` in the application folder is the program file itself, so a path below it
  // cannot be created and the system's own error text comes back.
  EXPECT_EQ(out.answer(2), (Json{{"id", 2}, {"error", "save text file failed: Not a directory"}}));
  EXPECT_EQ(out.answer(3),
            (Json{{"id", 3}, {"error", "missing required argument `text` for command `save_text_file`"}}));
  EXPECT_EQ(out.answer(4), (Json{{"id", 4}, {"error", "save text file failed: No such file or directory"}}));
  EXPECT_EQ(read_file(target), text);
}

TEST(WriteBurnReportCommand, WritesIntoTheLogFolderOfTheWorkingDirectory) {
  DriverStage stage;
  const Json rows = Json::parse(R"([
    {"board": 2, "port": "COM5", "board_ip": "", "uid": "0a1b", "storage": "emmc", "result": "success",
     "started": "2025-03-01T14:05:09+08:00", "finished": "2025-03-01T14:05:21+08:00", "seconds": "12.3",
     "work_order": "WO-7", "board_serial": "SN-2", "rework": "1"},
    {"board": 4, "port": "COM9", "result": "unfinished", "started": "2025-03-01T14:05:09+08:00"}])");
  DriverOutput out =
      stage.run({{0,
                  {request(1, "write_burn_report", {{"rows", rows}}),
                   request(2, "write_burn_report", {{"rows", Json::array()}}), request(3, "write_burn_report")}}});
  // The file opens with a UTF-8 byte order mark and ends its lines with CRLF. Fields absent from a
  // row become empty cells: board 4 has no `board_ip`, `uid` or `storage`, hence the four commas
  // between `COM9` and `unfinished`.
  const std::string expected =
      "\xEF\xBB\xBF"
      "board,port,board_ip,uid,storage,result,started,finished,seconds,work_order,board_serial,rework\r\n"
      "2,COM5,,0a1b,emmc,success,2025-03-01T14:05:09+08:00,2025-03-01T14:05:21+08:00,12.3,WO-7,SN-2,1\r\n"
      "4,COM9,,,,unfinished,2025-03-01T14:05:09+08:00,,,,,\r\n";
  // Both reports may fall within the same second, so the second name may carry `-2`.
  const std::regex name(R"(burn-\d{8}-\d{6}(-2)?\.csv)");
  std::vector<std::string> written;
  for (int id : {1, 2}) {
    Json answer = out.answer(id);
    ASSERT_TRUE(answer.contains("ok")) << answer;
    fs::path file = answer["ok"].get<std::string>();
    EXPECT_EQ(file.parent_path(), stage.path() / "logs") << file;
    EXPECT_TRUE(std::regex_match(file.filename().string(), name)) << file;
    written.push_back(file.string());
  }
  EXPECT_NE(written[0], written[1]);
  EXPECT_EQ(read_file(written[0]), expected);
  EXPECT_EQ(out.answer(3),
            (Json{{"id", 3}, {"error", "missing required argument `rows` for command `write_burn_report`"}}));
}

}  // namespace
}  // namespace quarn::testing
