// The records commands through the headless bridge driver (the application's dispatcher in
// a real process), against a real PostgreSQL server.
#include <gtest/gtest.h>

#include <thread>

#include "records/image_identity.h"
#include "records/sha256.h"
#include "support/bridge_driver.h"
#include "support/postgres_server.h"
#include "support/test_files.h"

namespace quarn::testing {
namespace {

// Board numbers start at 1 and ports at 0, so board 1 is on /dev/ttyUSB0. Only an unfinished board
// has a null finish time, and only a failed one has an error text.
Json board(int number, const std::string& uid, const std::string& result) {
  return Json{{"board", number},
              {"port", "/dev/ttyUSB" + std::to_string(number - 1)},
              {"board_ip", ""},
              {"uid", uid},
              {"storage", "emmc"},
              {"result", result},
              {"started_at_ms", 1797503520000LL + number},
              {"finished_at_ms", result == "unfinished" ? Json() : Json(1797503525120LL)},
              {"last_error", result == "failed" ? "write failed" : ""}};
}

// Some record fields are taken from these flags: the test below expects product K2 from -p and
// firmware_type normal from --security_type.
Json run_args(const std::string& image) {
  return Json::array({"-V", "info", "-p", "K2", "-l", "serial", "-d", "xmodem", "--storage_type", "emmc",
                      "--security_type", "normal", "-i", image, "--batch_num", "3"});
}

// Data and settings live inside the stage, so each driver process has its own local store. Station
// and connection come from the environment, which the settings command reports as from_system.
std::vector<std::string> environment_for(const DriverStage& stage, const std::string& station,
                                         const std::string& connection) {
  return {"XDG_DATA_HOME=" + (stage.path() / "data").string(), "XDG_CONFIG_HOME=" + (stage.path() / "config").string(),
          "QUARN_STATION=" + station, "QUARN_RECORDS_ODBC=" + connection};
}

// A shell step that waits (up to a minute) until the server holds `count` rows for `station`.
std::string wait_for_rows(const PostgresServer& server, const std::string& db, const std::string& station, int count) {
  // Errors from psql are dropped: while the table does not exist yet the answer is empty, which
  // differs from the count, and the loop goes on. The station stands inside single quotes in the
  // SQL, so it must not contain quotes itself.
  return "i=0; until [ \"$(" + server.psql_command(db) + " -c \"SELECT count(*) FROM burn_records WHERE station='" +
         station + "'\" 2>/dev/null)\" = " + std::to_string(count) +
         " ] || [ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done";
}

TEST(RecordsCommands, ARunIsRecordedSentFoundAndRecognisedTheNextTime) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  server.sql("CREATE DATABASE line");
  DriverStage stage;
  const auto image = stage.write("image/boot.img", "boot bytes");
  stage.write("image/sub/rootfs.img", std::string(100000, 'r'));
  const std::string image_dir = (stage.path() / "image").string();
  // One board for each outcome, and the unfinished one has no UID, so the lookup of earlier
  // flashes meets a success, a failure and an empty key.
  const Json boards =
      Json::array({board(1, "0bdc23a9", "success"), board(2, "77aa", "failed"), board(3, "", "unfinished")});
  const Json run{{"retry_of", nullptr}, {"args", run_args(image_dir)}, {"exit_code", 1}, {"boards", boards}};

  // The number after a step's requests is how many answers must have come before it is sent: 2
  // before the run is recorded, 3 before the runs are listed, 7 before the second run. The shell
  // wait holds until the three rows are on the server, so that the lookup in the next step can be
  // answered from there.
  DriverOutput out = stage.run(
      {
          {0, {request(1, "get_image_identity", {{"dirPath", image_dir}}), request(2, "get_records_settings")}},
          {0, {request(3, "record_burn_run", {{"run", run}})}, 2},
          {0, {request(4, "list_recent_runs", {{"limit", 5}})}, 3, wait_for_rows(server, "line", "line-A", 3)},
          {0,
           {request(5, "find_board_records", {{"uid", "0bdc23a9"}}), request(6, "get_records_status"),
            request(7, "test_records_connection", {{"connection", server.connection("line")}})}},
          // The second run once the lookups have answered (they would see it otherwise).
          {0,
           {request(8, "record_burn_run", {{"run", run}}),
            request(9, "save_records_settings", {{"station", "x"}, {"connection", "Driver=y;PWD=secret"}})},
           7},
      },
      environment_for(stage, "line-A", server.connection("line")));
  ASSERT_EQ(out.exit_code, 0) << out.errors;

  const Json identity = out.answer(1)["ok"];
  EXPECT_EQ(identity["file_count"], 2);
  // Files in subfolders count too: 10 bytes of "boot bytes" plus 100000 in sub/rootfs.img.
  EXPECT_EQ(identity["total_bytes"], 100010);
  const Json settings = out.answer(2)["ok"];
  EXPECT_EQ(settings["station"], (Json{{"value", "line-A"}, {"from_system", true}}));
  EXPECT_EQ(settings["connection"]["from_system"], true);

  const Json recorded = out.answer(3)["ok"];
  ASSERT_TRUE(recorded.is_object()) << out.answer(3).dump();
  ASSERT_EQ(recorded["records"].size(), 3u);
  // The stores are empty before this run, so no board can have been flashed before.
  for (const Json& r : recorded["records"]) EXPECT_TRUE(r["flashed_before"].is_null()) << r.dump();

  const Json runs = out.answer(4)["ok"];
  // Only one run is listed, because the second is not recorded until this answer has come.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0]["run_id"], recorded["run_id"]);
  EXPECT_EQ(runs[0]["product"], "K2");
  EXPECT_EQ((std::vector<int>{runs[0]["succeeded"], runs[0]["failed"], runs[0]["unfinished"]}),
            (std::vector<int>{1, 1, 1}));

  const Json found = out.answer(5)["ok"];
  ASSERT_TRUE(found.is_object()) << out.answer(5).dump() << out.errors;
  // The source tells where the records were found. "central" proves that the lookup went to the
  // server and did not fall back on the station's own store.
  EXPECT_EQ(found["source"], "central") << found.dump();
  ASSERT_EQ(found["records"].size(), 1u) << found.dump();
  const Json& central_record = found["records"][0];
  EXPECT_EQ(central_record["station"], "line-A");
  // Both expected digests are computed here from the files on the stage, so neither the image nor
  // the tool may change after the run.
  EXPECT_EQ(central_record["image_digest"], *records::image_digest(image_dir));
  EXPECT_EQ(central_record["tool_sha256"], sha256_hex(read_file(stage.app() / "quarn")));
  EXPECT_EQ(central_record["firmware_type"], "normal");
  EXPECT_EQ(central_record["exit_code"], 1);
  // The run_id is needed in the condition: the second run writes another row for 77aa, which may
  // have reached the server by now.
  EXPECT_EQ(server.sql("SELECT result || ':' || last_error FROM burn_records WHERE uid = '77aa' AND run_id = '" +
                           recorded["run_id"].get<std::string>() + "'",
                       "line"),
            "failed:write failed");

  // The server answers: nothing unreachable (the local mark may still be under way).
  const Json status = out.answer(6)["ok"];
  EXPECT_TRUE(status["unreachable_since"].is_null() && status["last_error"].is_null()) << status.dump();
  EXPECT_NE(status["state"], "off");
  EXPECT_EQ(out.answer(7)["ok"].get<std::string>().rfind("PostgreSQL", 0), 0u) << out.answer(7).dump();

  // The second run of the same boards: the successful UID was flashed before, here.
  const Json again = out.answer(8)["ok"];
  ASSERT_TRUE(again.is_object()) << out.answer(8).dump();
  EXPECT_EQ(again["records"][0]["flashed_before"]["station"], "line-A");
  EXPECT_EQ(again["records"][0]["flashed_before"]["source"], "station");
  EXPECT_TRUE(again["records"][1]["flashed_before"].is_null());  // it failed before
  EXPECT_TRUE(again["records"][2]["flashed_before"].is_null());  // no UID

  // Settings with a password in the connection string are refused, and the check after this one
  // makes sure that the refused text does not reach the console either.
  EXPECT_NE(out.answer(9)["error"].get<std::string>().find("password"), std::string::npos) << out.answer(9).dump();
  EXPECT_EQ(out.console_text().find("secret"), std::string::npos);
}

// Two driver processes, each with its own stage and station name, write to one database at the
// same time. Each makes 4 runs of 3 boards, so 12 records per station and 24 in all.
TEST(RecordsCommands, TwoStationsWriteIntoOneDatabaseAtOnce) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  server.sql("CREATE DATABASE line");
  DriverStage first, second;
  // Runs on a thread of its own and touches only its own stage and output. The results are checked
  // on the main thread after both joins.
  auto station_run = [&](const DriverStage& stage, const std::string& station, DriverOutput& out) {
    const std::string image_dir = (stage.path() / "image").string();
    // The station name is the image content, so the two stations flash different images.
    stage.write("image/boot.img", station);
    std::vector<Step> steps;
    for (int i = 0; i < 4; ++i) {
      const Json boards = Json::array({board(1, station + "-" + std::to_string(i) + "-a", "success"),
                                       board(2, station + "-" + std::to_string(i) + "-b", "success"),
                                       board(3, station + "-" + std::to_string(i) + "-c", "failed")});
      // One after the other: each run is asked for once the one before has answered.
      steps.push_back({0,
                       {request(i, "record_burn_run", {{"run", {{"args", run_args(image_dir)}, {"boards", boards}}}})},
                       static_cast<std::size_t>(i)});
    }
    // After the four answers, the driver is held until its twelve rows are on the server; the
    // counts below rely on that.
    steps.push_back({0, {request(9, "get_records_status")}, 4, wait_for_rows(server, "line", station, 12)});
    out = stage.run(steps, environment_for(stage, station, server.connection("line")));
  };
  DriverOutput a, b;
  std::thread one([&] { station_run(first, "north", a); });
  std::thread two([&] { station_run(second, "south", b); });
  one.join();
  two.join();
  for (const DriverOutput* out : {&a, &b}) {
    ASSERT_EQ(out->exit_code, 0) << out->errors;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(out->answer(i).contains("ok")) << out->answer(i).dump();
  }
  EXPECT_EQ(server.sql("SELECT station || ':' || count(*) FROM burn_records GROUP BY station ORDER BY station", "line"),
            "north:12\nsouth:12");
  // Record ids must be distinct across stations too, since nothing but the database brings them
  // together.
  EXPECT_EQ(server.sql("SELECT count(DISTINCT record_id) FROM burn_records", "line"), "24");
  // Each station's records arrived in the order they were made.
  for (const char* station : {"north", "south"}) {
    // Both queries join the same uids into one text, first by row id, the order of arrival, then
    // by time and board, the order of making. Rows of the other station may lie in between without
    // any effect.
    EXPECT_EQ(server.sql(std::string("SELECT string_agg(uid, ',' ORDER BY id) FROM burn_records WHERE station='") +
                             station + "'",
                         "line"),
              server.sql(std::string("SELECT string_agg(uid, ',' ORDER BY recorded_at, board) FROM burn_records WHERE "
                                     "station='") +
                             station + "'",
                         "line"));
  }
}

}  // namespace
}  // namespace quarn::testing
