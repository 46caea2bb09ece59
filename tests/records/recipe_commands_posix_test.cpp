// The recipe commands through the headless bridge driver (the application's dispatcher in a
// real process): a station locked to a recipe runs only what the recipe names, whatever the
// page sends.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/bridge_driver.h"
#include "support/postgres_server.h"
#include "support/test_files.h"

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

// A stage with the installed configuration beside the driver and a two-file image folder.
struct RecipeStage {
  DriverStage stage;
  std::string image;
  RecipeStage() {
    fs::copy(fs::path(QUARN_FIXTURES_DIR) / ".." / ".." / "configs", stage.path() / "app" / "configs",
             fs::copy_options::recursive);
    stage.write("image/boot.img", "boot bytes");
    stage.write("image/sub/rootfs.img", std::string(100000, 'r'));
    image = (stage.path() / "image").string();
  }
  std::vector<std::string> environment(std::vector<std::string> more = {}) const {
    std::vector<std::string> env{"XDG_DATA_HOME=" + (stage.path() / "data").string(),
                                 "XDG_CONFIG_HOME=" + (stage.path() / "config").string(), "QUARN_SIM_STEP_MS=1"};
    env.insert(env.end(), more.begin(), more.end());
    return env;
  }
  Json settings(const std::string& product = "K2") const {
    return {{"productType", product},   {"linkType", "usb"},
            {"dlMode", "fastboot"},     {"storageType", "emmc"},
            {"firmwareType", "secure"}, {"imgFiles", Json::array({{{"path", image}}})},
            {"batchNum", 1}};
  }
  Json args(const std::string& product = "K2") const {
    return Json::array({"-V", "info", "-p", product, "-l", "usb", "-d", "fastboot", "--storage_type", "emmc",
                        "--security_type", "secure", "-i", image, "--batch_num", "1"});
  }
};

// The tool arguments the page builds from `settings` (a USB link: no per-board lists).
Json args_of(const Json& settings) {
  return Json::array({"-V", "info", "-p", settings["productType"], "-l", "usb", "-d", "fastboot", "--storage_type",
                      "emmc", "--security_type", "secure", "-i", settings["imgFiles"][0]["path"], "--batch_num",
                      std::to_string(settings["batchNum"].get<int>())});
}

Json save(int id, const Json& settings, const std::string& name = "K2 line",
          const Json& policy = {{"allow_port_changes", false}}) {
  return request(id, "save_recipe",
                 {{"settings", settings}, {"toolArgs", args_of(settings)}, {"name", name}, {"author", "Li Wei"},
                  {"policy", policy}});
}

TEST(RecipeCommands, ALockedStationRunsOnlyTheRecipesUnchangedImageAndSettings) {
  RecipeStage s;
  const std::string swap = "printf 'last month' > " + (s.stage.path() / "image/boot.img").string();
  const std::string restore = "printf 'boot bytes' > " + (s.stage.path() / "image/boot.img").string();
  const Json lying_page = {{"run_id", "11111111-2222-4333-8444-555555555555"}, {"retry_of", nullptr},
                           {"started_by", "operator"}, {"mode", "engineer"}, {"recipe", nullptr},
                           {"work_order", ""}, {"boards", Json::array({{{"board", 1}, {"serial", ""}, {"rework", false}}})}};
  const std::string store = (s.stage.path() / "data/com.tavexa.quarn.gui/station_records.sqlite").string();
  const std::string query = "SELECT DISTINCT mode, recipe_name, recipe_version, recipe_digest FROM records";
  const std::string found = (s.stage.path() / "records.txt").string();
  DriverOutput out = s.stage.run(
      {
          {0, {save(1, s.settings())}},
          {0, {save(2, s.settings())}, 1},
          {0, {request(3, "lock_station", {{"name", "K2 line"}, {"version", 2}, {"password", "line 7 pass"}})}, 2},
          {0, {request(4, "check_recipe_guard")}, 3},
          {0, {request(5, "run_quarn", {{"args", s.args("TVLM300")}})}, 4},
          {0, {request(6, "check_recipe_guard")}, 5, swap},
          {0, {request(7, "run_quarn", {{"args", s.args()}})}, 6},
          {0, {request(8, "check_recipe_guard")}, 7, restore},
          // A page that says it runs in engineer mode: the records say what the station is.
          {0, {request(9, "run_quarn", {{"args", s.args()}, {"run", lying_page}})}, 8},
          {0, {request(10, "unlock_station", {{"password", "wrong"}})}, 9},
          {0.5, {request(11, "get_station_mode")}, 10, "sleep 1; sqlite3 " + store + " \"" + query + "\" > " + found + " 2>&1"},
      },
      s.environment());
  ASSERT_EQ(out.exit_code, 0) << out.errors;

  EXPECT_EQ(out.answer(1)["ok"]["version"], 1);
  const Json recipe = out.answer(2)["ok"];
  EXPECT_EQ(recipe["version"], 2);
  EXPECT_EQ(recipe["image"]["file_count"], 2);
  EXPECT_EQ(recipe["settings"]["productType"], "K2");
  EXPECT_EQ(out.answer(3)["ok"]["mode"], "operator");

  const Json passed = out.answer(4)["ok"];
  EXPECT_EQ(passed["allowed"], true) << passed.dump();
  EXPECT_EQ(passed["recipe"]["digest"], recipe["digest"]);

  // Another product from the page: refused before any tool starts.
  EXPECT_EQ(out.answer(5)["error"], "run refused in operator mode: -p is \"TVLM300\", the recipe says \"K2\"");

  const Json refused = out.answer(6)["ok"];
  EXPECT_EQ(refused["allowed"], false);
  ASSERT_EQ(refused["mismatches"].size(), 1u) << refused.dump();
  EXPECT_EQ(refused["mismatches"][0]["what"], "image");
  EXPECT_EQ(refused["mismatches"][0]["changed"], Json::array({"boot.img"}));
  EXPECT_EQ(refused["mismatches"][0]["expected"], recipe["image"]["digest"].get<std::string>().substr(0, 12));
  // run_quarn checks again itself, so a page that skips the guard starts nothing either.
  const std::string run_refused = out.answer(7)["error"];
  EXPECT_NE(run_refused.find("image"), std::string::npos) << run_refused;
  EXPECT_NE(run_refused.find("changed: boot.img"), std::string::npos) << run_refused;
  EXPECT_NE(out.errors.find("[recipes] run refused in operator mode"), std::string::npos) << out.errors;

  EXPECT_EQ(out.answer(8)["ok"]["allowed"], true);
  EXPECT_EQ(out.answer(9)["ok"], "quarn started successfully");
  EXPECT_EQ(out.answer(10)["ok"]["result"], "wrong");
  EXPECT_EQ(out.answer(10)["ok"]["tries_left"], 4);
  EXPECT_EQ(out.answer(11)["ok"]["mode"], "operator");
  EXPECT_EQ(read_file(found), "operator|K2 line|2|" + recipe["digest"].get<std::string>() + "\n");
}

// A run's context as the page sends it: the work order and each board's serial.
Json run_of(const std::string& work_order, const std::vector<std::pair<int, std::string>>& boards, char id = '1') {
  Json run = {{"run_id", std::string(8, id) + "-2222-4333-8444-555555555555"}, {"retry_of", nullptr}, {"started_by", "operator"},
              {"mode", "operator"}, {"recipe", nullptr}, {"work_order", work_order}, {"boards", Json::array()}};
  for (const auto& [board, serial] : boards) run["boards"].push_back({{"board", board}, {"serial", serial}, {"rework", false}});
  return run;
}

TEST(RecipeCommands, ALockedStationRunsOnlyTheRecipesArgumentsWithWhatItsPolicyRequires) {
  RecipeStage s;
  Json settings = s.settings();
  settings["batchNum"] = 2;
  const Json two = args_of(settings);
  Json retry = two;
  retry.back() = "1";
  Json extra = two;
  extra.push_back("--erase_scrub");
  const Json policy = {{"allow_port_changes", false}, {"require_work_order", true}, {"scan_serials", true}};
  Json unknown_policy = policy;
  unknown_policy["require_badge"] = true;
  DriverOutput out = s.stage.run(
      {
          {0, {save(1, settings, "K2 line", policy)}},
          {0, {save(2, settings, "K2 line", unknown_policy)}, 1},
          {0, {request(3, "lock_station", {{"name", "K2 line"}, {"version", 1}, {"password", "pw"}})}, 2},
          {0,
           {request(4, "run_quarn", {{"args", two}, {"run", run_of("", {{1, "SN1"}, {2, "SN2"}})}}),
            request(5, "run_quarn", {{"args", two}, {"run", run_of("WO-7", {{1, "SN1"}, {2, ""}})}}),
            request(6, "run_quarn", {{"args", extra}, {"run", run_of("WO-7", {{1, "SN1"}, {2, "SN2"}})}}),
            request(7, "run_quarn", {{"args", two}})},
           3},
          {0, {request(8, "run_quarn", {{"args", two}, {"run", run_of("WO-7", {{1, "SN1"}, {2, "SN2"}})}})}, 7},
          // A retry of the second board keeps its row and its serial.
          {0, {request(9, "run_quarn", {{"args", retry}, {"run", run_of("WO-7", {{2, "SN2"}}, '2')}})}, 8},
      },
      s.environment());
  ASSERT_EQ(out.exit_code, 0) << out.errors;
  EXPECT_EQ(out.answer(1)["ok"]["policy"], policy);
  EXPECT_EQ(out.answer(1)["ok"]["tool_args"], two);
  EXPECT_EQ(out.answer(2)["error"],
            "not a recipe: `policy.require_badge` is not a policy this application knows");
  EXPECT_EQ(out.answer(4)["error"],
            "run refused in operator mode: the recipe requires a work order and the run has none");
  EXPECT_EQ(out.answer(5)["error"],
            "run refused in operator mode: the recipe requires a serial for every board, and these have none: board 2");
  EXPECT_EQ(out.answer(6)["error"], "run refused in operator mode: --erase_scrub is not in the recipe");
  EXPECT_EQ(out.answer(7)["error"],
            "run refused in operator mode: the recipe requires a work order and the run has none");
  EXPECT_EQ(out.answer(8)["ok"], "quarn started successfully") << out.answer(8).dump();
  EXPECT_EQ(out.answer(9)["ok"], "quarn started successfully") << out.answer(9).dump();
}

TEST(RecipeCommands, ASaveWhoseArgumentsDoNotMatchItsSettingsIsRefused) {
  RecipeStage s;
  Json other = args_of(s.settings());
  other[3] = "TVLM300";
  DriverOutput out = s.stage.run(
      {
          {0,
           {request(1, "save_recipe",
                    {{"settings", s.settings()}, {"toolArgs", other}, {"name", "K2 line"}, {"author", "Li Wei"},
                     {"policy", Json::object()}}),
            request(2, "save_recipe",
                    {{"settings", s.settings()}, {"toolArgs", Json::array({"-p", "K2"})}, {"name", "K2 line"},
                     {"author", "Li Wei"}, {"policy", Json::object()}}),
            request(3, "list_recipes")}},
      },
      s.environment());
  ASSERT_EQ(out.exit_code, 0) << out.errors;
  EXPECT_EQ(out.answer(1)["error"],
            "the tool arguments do not match the settings: -p is \"TVLM300\", the recipe says \"K2\"");
  EXPECT_EQ(out.answer(2)["error"], "the tool arguments: no --batch_num of 1 to 8 boards");
  EXPECT_EQ(out.answer(3)["ok"], Json::array());
}

TEST(RecipeCommands, TheLockOutlivesARestartAndTheRightPasswordLeavesIt) {
  RecipeStage s;
  ASSERT_EQ(s.stage
                .run({{0, {save(1, s.settings())}},
                      {0, {request(2, "lock_station", {{"name", "K2 line"}, {"version", 1}, {"password", "pw"}})}, 1}},
                     s.environment())
                .exit_code,
            0);
  DriverOutput out = s.stage.run(
      {
          {0, {request(1, "get_station_mode"), save(2, s.settings())}},
          {0, {request(3, "unlock_station", {{"password", "pw"}})}, 2},
          {0, {request(4, "get_station_mode")}, 3},
          {0, {request(5, "run_quarn", {{"args", s.args("TVLM300")}})}, 4},
      },
      s.environment());
  ASSERT_EQ(out.exit_code, 0) << out.errors;
  EXPECT_EQ(out.answer(1)["ok"]["mode"], "operator");
  EXPECT_EQ(out.answer(1)["ok"]["recipe"]["name"], "K2 line");
  EXPECT_EQ(out.answer(2)["error"], "the station is locked");
  EXPECT_EQ(out.answer(3)["ok"]["result"], "accepted");
  EXPECT_EQ(out.answer(4)["ok"]["mode"], "engineer");
  // Engineer mode runs whatever the page asks.
  EXPECT_EQ(out.answer(5)["ok"], "quarn started successfully");
}

TEST(RecipeCommands, ImportRefusesWhatIsNotAUsableRecipeAndChangesNothing) {
  RecipeStage s;
  const std::string exported = (s.stage.path() / "k2.recipe.json").string();
  const std::string edited = (s.stage.path() / "edited.json").string();
  const std::string tvlx = (s.stage.path() / "tvlx.json").string();
  const std::string nested = (s.stage.path() / "nested.json").string();
  const std::string huge = (s.stage.path() / "huge.json").string();
  s.stage.write("nested.json", std::string(40, '[') + std::string(40, ']'));
  s.stage.write("huge.json", "\"" + std::string(9 * 1024 * 1024, 'x') + "\"");
  s.stage.write("plain.json", "{\"name\": \"not a recipe\"}");
  DriverOutput out = s.stage.run(
      {
          {0, {save(1, s.settings())}},
          {0, {save(2, s.settings("TVLX"), "unknown product")}, 1},
          {0,
           {request(3, "export_recipe", {{"name", "K2 line"}, {"version", 1}, {"path", exported}}),
            request(13, "export_recipe", {{"name", "unknown product"}, {"version", 1}, {"path", tvlx}})},
           2},
          {0, {request(4, "delete_recipe", {{"name", "K2 line"}, {"version", 1}})}, 4,
           "sed 's/\"emmc\"/\"ufs\"/' " + exported + " > " + edited},
          {0,
           {request(5, "import_recipe", {{"path", edited}}), request(6, "import_recipe", {{"path", tvlx}}),
            request(7, "import_recipe", {{"path", nested}}), request(8, "import_recipe", {{"path", huge}}),
            request(9, "import_recipe", {{"path", (s.stage.path() / "plain.json").string()}})},
           5},
          {0, {request(10, "list_recipes")}, 10},
          {0, {request(11, "import_recipe", {{"path", exported}})}, 11},
          {0, {request(12, "list_recipes")}, 12},
      },
      s.environment());
  ASSERT_EQ(out.exit_code, 0) << out.errors;
  EXPECT_EQ(out.answer(3)["ok"], nullptr);
  EXPECT_EQ(out.answer(4)["ok"], nullptr);
  EXPECT_NE(out.answer(5)["error"].get<std::string>().find("digest does not match"), std::string::npos)
      << out.answer(5).dump();
  EXPECT_EQ(out.answer(6)["error"], "the recipe's product TVLX is not in the installed configuration");
  EXPECT_TRUE(out.answer(7).contains("error"));
  EXPECT_EQ(out.answer(8)["error"], "the file is too large to be a recipe");
  EXPECT_TRUE(out.answer(9).contains("error"));
  // Only the recipe of the unknown product (saved, never imported) is left.
  ASSERT_EQ(out.answer(10)["ok"].size(), 1u) << out.answer(10).dump();
  EXPECT_EQ(out.answer(10)["ok"][0]["name"], "unknown product");

  EXPECT_EQ(out.answer(11)["ok"]["name"], "K2 line");
  EXPECT_EQ(out.answer(12)["ok"].size(), 2u);
}

TEST(RecipeCommands, WithTheLinesKeyOnlyASignedRecipeLocksTheStation) {
  RecipeStage s;
  const std::string key_file = (s.stage.path() / "line.key").string();
  DriverOutput out = s.stage.run(
      {
          {0, {save(1, s.settings(), "unsigned"), request(2, "make_line_key", {{"keyFile", key_file}})}},
          {0, {save(3, s.settings(), "signed")}, 2},
          {0, {request(4, "sign_recipe", {{"name", "signed"}, {"version", 1}, {"keyFile", key_file}})}, 3},
          {0, {request(5, "set_line_public_key", {{"key", "not a key"}})}, 4},
          {0, {request(6, "list_recipes")}, 5},
      },
      s.environment());
  ASSERT_EQ(out.exit_code, 0) << out.errors;
  const std::string public_key = out.answer(2)["ok"];
  ASSERT_EQ(public_key.size(), 64u);
  EXPECT_EQ(testing::read_file(key_file).find(public_key) != std::string::npos, true);
  EXPECT_TRUE(out.answer(5).contains("error"));
  const Json listed = out.answer(6)["ok"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "signed");
  EXPECT_EQ(listed[0]["signed"], true);
  EXPECT_EQ(listed[1]["signed"], false);

  DriverOutput locked = s.stage.run(
      {
          {0, {request(1, "set_line_public_key", {{"key", public_key}})}},
          {0, {request(2, "lock_station", {{"name", "unsigned"}, {"version", 1}, {"password", "pw"}})}, 1},
          {0, {request(3, "lock_station", {{"name", "signed"}, {"version", 1}, {"password", "pw"}})}, 2},
          {0, {request(4, "check_recipe_guard")}, 3},
      },
      s.environment());
  ASSERT_EQ(locked.exit_code, 0) << locked.errors;
  EXPECT_EQ(locked.answer(1)["ok"]["line_public_key"]["value"], public_key);
  EXPECT_EQ(locked.answer(2)["error"], "the recipe is not signed");
  EXPECT_EQ(locked.answer(3)["ok"]["mode"], "operator");
  EXPECT_EQ(locked.answer(4)["ok"]["allowed"], true) << locked.answer(4).dump();

  // Another key given by the system: the locked recipe no longer passes at Start.
  DriverOutput other = s.stage.run({{0, {request(1, "check_recipe_guard")}}},
                                   s.environment({"QUARN_LINE_PUBLIC_KEY=" + std::string(64, 'a')}));
  ASSERT_EQ(other.exit_code, 0) << other.errors;
  EXPECT_EQ(other.answer(1)["ok"]["allowed"], false);
  EXPECT_EQ(other.answer(1)["ok"]["mismatches"][0]["what"], "recipe");
}

TEST(RecipeCommands, ARecipeOfAProductTheStationLacksIsRefused) {
  RecipeStage s;
  DriverOutput out = s.stage.run(
      {
          {0, {save(1, s.settings("TVLX"), "TVLX line")}},
          {0, {request(2, "lock_station", {{"name", "TVLX line"}, {"version", 1}, {"password", "pw"}})}, 1},
      },
      s.environment());
  ASSERT_EQ(out.exit_code, 0) << out.errors;
  EXPECT_EQ(out.answer(2)["error"], "the recipe's product TVLX is not in the installed configuration");
}

TEST(RecipeCommands, APublishedRecipeIsChosenOnASecondStationWithTheSameDigest) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  RecipeStage a;
  RecipeStage b;
  const std::string odbc = "QUARN_RECORDS_ODBC=" + server.connection();
  DriverOutput published = a.stage.run(
      {{0, {save(1, a.settings())}}, {0, {request(2, "publish_recipe", {{"name", "K2 line"}, {"version", 1}})}, 1}},
      a.environment({odbc, "QUARN_STATION=station-a"}));
  ASSERT_EQ(published.exit_code, 0) << published.errors;
  ASSERT_EQ(published.answer(2)["ok"], nullptr) << published.answer(2).dump();

  DriverOutput chosen = b.stage.run(
      {
          {0, {request(1, "list_published_recipes")}},
          {0, {request(2, "fetch_published_recipe", {{"name", "K2 line"}, {"version", 1}})}, 1},
          {0, {request(3, "get_recipe", {{"name", "K2 line"}, {"version", 1}})}, 2},
      },
      b.environment({odbc, "QUARN_STATION=station-b"}));
  ASSERT_EQ(chosen.exit_code, 0) << chosen.errors;
  EXPECT_EQ(chosen.answer(1)["ok"][0]["station"], "station-a");
  EXPECT_EQ(chosen.answer(2)["ok"]["digest"], published.answer(1)["ok"]["digest"]);
  EXPECT_EQ(chosen.answer(3)["ok"], published.answer(1)["ok"]);
}

}  // namespace
}  // namespace quarn::testing
