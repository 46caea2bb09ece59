// The burn report of a run the page names by its id says what the run's records say, every
// column of them, also where the page could not read a board's result line or saw another
// end; without an id it holds the page's rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "flashing/burn_report.h"
#include "integration/journal_station.h"
#include "records/child_process_posix.h"
#include "records/sample_record.h"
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

// Writes the report as `write_burn_report` does, with the log folder below `dir` (the
// command writes into the working directory's "logs"), and answers the file's bytes.
std::string report_in(const fs::path& dir, const Json& page_rows, const std::string& run_id, Station& station) {
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  const CommandResult written = write_burn_report(
      page_rows, run_id, [&station](const std::string& id) { return recorded_boards(station.records, id); });
  fs::current_path(before);
  EXPECT_TRUE(written.ok()) << written.error();
  return written.ok() ? read_file(written.value().get<std::string>()) : std::string();
}

// The station's time zone for one test: the records' texts and the report's agree on +08:00.
struct ChinaTime {
  ChinaTime() {
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
  }
  ~ChinaTime() {
    ::unsetenv("TZ");
    ::tzset();
  }
};

TEST(JournalReport, EachBoardOfTheReportIsItsRecordOrElseThePagesRow) {
  ChinaTime zone;
  struct Case {
    const char* name;
    long long board;
    Json page;    // the page's row, null when the page has none
    Json record;  // how its record was closed: null when it has none, {} when never
    std::string line;
  };
  const std::string start = "2025-03-01T23:59:58.700+08:00";
  const Json page_start{{"started", "2025-03-01T23:59:58+08:00"}};
  const std::vector<Case> cases = {
      {"a record across midnight: its times and seconds, not the page's", 1,
       {{"board", 1},
        {"port", "COM3"},
        {"result", "success"},
        {"uid", "U-1"},
        {"started", "2025-03-01T23:59:57+08:00"},
        {"finished", "2025-03-02T00:00:03+08:00"},
        {"seconds", "5.9"}},
       {{"result", "success"}, {"uid", "U-1"}, {"storage", "8 GB"}, {"finished_at", "2025-03-02T00:00:03.200+08:00"}},
       "1,COM3,,U-1,8 GB,success,2025-03-01T23:59:58+08:00,2025-03-02T00:00:03+08:00,4.5,WO-9,SN-1,0"},
      {"the page saw it finish, its record says unfinished", 2,
       {{"board", 2},
        {"port", "COM4"},
        {"result", "success"},
        {"uid", "U-2"},
        {"started", "2025-03-01T23:59:58+08:00"},
        {"finished", "2025-03-02T00:00:09+08:00"},
        {"seconds", "10.3"}},
       {{"state", "unfinished"}, {"result", "unfinished"}, {"finished_at", "2025-03-02T00:01:00.000+08:00"}},
       "2,COM4,,,,unfinished,2025-03-01T23:59:58+08:00,,,WO-9,,1"},
      {"the page could not read its result line", 3,
       {{"board", 3}, {"port", "COM5"}, {"result", "unfinished"}, {"started", "2025-03-01T23:59:58+08:00"}},
       {{"result", "failed"}, {"storage", "emmc"}, {"finished_at", "2025-03-02T00:00:59.949+08:00"}},
       "3,COM5,,,emmc,failed,2025-03-01T23:59:58+08:00,2025-03-02T00:00:59+08:00,61.2,WO-9,,0"},
      {"a recorded board the page has no row of", 4, nullptr,
       {{"result", "success"}, {"uid", "U-4"}, {"finished_at", "2025-03-02T00:00:01.000+08:00"}},
       "4,COM6,,U-4,,success,2025-03-01T23:59:58+08:00,2025-03-02T00:00:01+08:00,2.3,WO-9,,0"},
      {"a board the records lack: the page's row as it came", 6,
       {{"board", 6},
        {"port", "COM8"},
        {"result", "failed"},
        {"started", "2025-03-01T23:59:58+08:00"},
        {"finished", "2025-03-02T00:00:02+08:00"},
        {"seconds", "3.5"},
        {"work_order", "WO-9"},
        {"rework", "0"}},
       nullptr, "6,COM8,,,,failed,2025-03-01T23:59:58+08:00,2025-03-02T00:00:02+08:00,3.5,WO-9,,0"},
  };
  TempDir dir("report");
  Station station(dir.path());
  auto store = station.records.store();
  ASSERT_TRUE(store.ok()) << store.error();
  std::vector<Json> records;
  Json page = Json::array();
  std::string expected = kHeader;
  for (const Case& c : cases) {
    if (!c.page.is_null()) page.push_back(c.page);
    expected += c.line + "\r\n";
    if (c.record.is_null()) continue;
    Json record = records::sample_record("night-" + std::to_string(c.board), "", "unfinished", "s1");
    record["run_id"] = "run-night";
    record["board"] = c.board;
    record["port"] = "COM" + std::to_string(c.board + 2);
    record["started_at"] = start;
    record["finished_at"] = nullptr;
    record["work_order"] = "WO-9";
    record["board_serial"] = c.board == 1 ? Json("SN-1") : Json();
    record["rework"] = c.board == 2 ? 1 : 0;
    records.push_back(record);
  }
  ASSERT_TRUE((*store)->open_run(Json{{"run_id", "run-night"}, {"station", "s1"}, {"boards", records.size()}}, records).ok());
  for (const Case& c : cases) {
    if (c.record.is_null()) continue;
    ASSERT_TRUE((*store)->close_board("run-night", c.board, c.record).ok()) << c.name;
  }
  ASSERT_TRUE((*store)->close_run("run-night", Json{{"exit_code", 1}, {"finished_at", "2025-03-02T00:01:00.000+08:00"}}).ok());

  const std::string report = report_in(dir.path(), page, "run-night", station);
  EXPECT_EQ(report, expected);
  // Line by line, to name the case that differs.
  const auto lines = report_lines(report), wanted = report_lines(expected);
  for (std::size_t i = 0; i < cases.size() && i < lines.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(lines[i], wanted[i]);
  }
}

TEST(JournalReport, ABoardLeftRunningByAStationThatDiedIsUnfinishedWhateverThePageSaw) {
  TempDir dir("report");
  write_tool(dir.path(), "echo '" + result_line(1, "K-1", "SUCCESS") + "'; sleep 0.2; echo relayed; sleep 30");
  const Json context{{"run_id", "run-died"}, {"boards", {{{"board", 2}}, {{"board", 4}}, {{"board", 5}}}}};
  {
    Child application([&](Child& self) {
      Station station(dir.path());
      Recorder recorder;
      station.start(context, recorder);
      self.say(recorder.wait_event("relayed\n") ? "relayed" : "no line");
    });
    ASSERT_TRUE(application.started());
    ASSERT_EQ(application.hear(), "relayed");
    application.kill_now();
  }
  Station next(dir.path());
  const std::vector<Json> found = next.run_records("run-died");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[2]["state"], "interrupted");
  EXPECT_TRUE(found[2]["finished_at"].is_string());  // when the station last wrote it: no finish

  // A page's rows of that run (one that outlived it would say what it last saw).
  const Json page = Json::parse(R"([
    {"board": 2, "port": "COM3", "result": "unfinished", "started": "2025-03-01T14:05:09+08:00"},
    {"board": 5, "port": "COM5", "uid": "K-5", "result": "success", "started": "2025-03-01T14:05:09+08:00",
     "finished": "2025-03-01T14:05:30+08:00", "seconds": "21.0"}])");
  const auto lines = report_lines(report_in(dir.path(), page, "run-died", next));
  const std::string started = to_second(found[0]["started_at"]);
  using Fields = std::vector<std::string>;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (Fields{"2", "COM3", "", "K-1", "8 GB", "success", started, to_second(found[0]["finished_at"]),
                              lines[0][8], "", "", "0"}));
  EXPECT_EQ(lines[1], (Fields{"4", "COM4", "", "", "", "unfinished", started, "", "", "", "", "0"}));
  EXPECT_EQ(lines[2], (Fields{"5", "COM5", "", "", "", "unfinished", started, "", "", "", "", "0"}));
}

}  // namespace
}  // namespace quarn::testing
