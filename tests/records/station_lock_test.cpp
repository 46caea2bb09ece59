// The station's lock to one recipe, and the station's own recipe library.
#include <gtest/gtest.h>

#include "records/recipe.h"
#include "records/recipe_library.h"
#include "records/recipe_signature.h"
#include "records/sha256.h"
#include "records/station_lock.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {

using testing::TempDir;

// A recipe before it is sealed, without a version: sealed() adds one, while save_next_version
// gives its own. Another product changes the content under the same name, which the library test
// uses to make two recipes collide.
Json draft(const std::string& name, const std::string& product = "K2") {
  return {{"format", "quarn-gui recipe"},
          {"format_version", 1},
          {"name", name},
          {"author", "Li Wei"},
          {"created_at", "2027-01-04T23:30:00.000+08:00"},
          {"app_version", "1.2.0"},
          {"settings", {{"productType", product}}},
          {"policy", {{"allow_port_changes", true}}},
          {"image", {{"digest", sha256_hex("")}, {"file_count", 0}, {"total_bytes", 0}, {"manifest", Json::array()}}},
          {"tool", {{"sha256", sha256_hex("tool")}}}};
}

// The version goes in before the seal, because the seal covers the content and a later change
// would make the recipe refused.
Json sealed(const std::string& name, std::int64_t version = 1) {
  Json recipe = draft(name);
  recipe["version"] = version;
  return *seal_recipe(recipe);
}

// The tests pass the time in, in milliseconds, so a lock-out can run its course without waiting.
constexpr std::int64_t kNow = 5'000'000;

TEST(StationLock, LockHoldsAcrossARestartUntilTheRightPassword) {
  TempDir dir("lock");
  const auto file = dir.path() / "station_lock.json";
  {
    // The block ends this object's life, so what the next one knows can come from the file alone.
    StationLock lock(file, {});
    EXPECT_EQ(lock.state(kNow)["mode"], "engineer");
    EXPECT_EQ(lock.lock(sealed("K2"), std::nullopt).error(), "set the engineer password to lock the station");
    ASSERT_TRUE(lock.lock(sealed("K2"), "s3cret pass"));
    EXPECT_EQ(lock.lock(sealed("K2"), std::nullopt).error(), "the station is already locked");
  }
  EXPECT_EQ(testing::read_file(file).find("s3cret"), std::string::npos);

  StationLock restarted(file, {});
  EXPECT_EQ(restarted.state(kNow)["mode"], "operator");
  EXPECT_EQ(restarted.active_recipe()->at("name"), "K2");
  // A wrong password is an answer and not an error: the call succeeds and its verdict says wrong.
  // The error is kept for calls that are refused outright, as when the system set the recipe.
  EXPECT_EQ(restarted.unlock("wrong", kNow)->kind, PasswordVerdict::Kind::wrong);
  // Five tries are allowed, so the second wrong one leaves 3.
  EXPECT_EQ(restarted.unlock("wrong", kNow)->tries_left, 3);

  StationLock again(file, {});  // wrong tries count across a restart
  EXPECT_EQ(again.unlock("wrong", kNow)->tries_left, 2);
  EXPECT_EQ(again.unlock("s3cret pass", kNow)->kind, PasswordVerdict::Kind::accepted);
  EXPECT_EQ(again.state(kNow)["mode"], "engineer");
  EXPECT_FALSE(again.active_recipe());
  // The password stays set: the next lock needs none.
  EXPECT_TRUE(again.lock(sealed("K2", 2), std::nullopt));
  // Opened anew from the file, so the second lock was saved as well.
  EXPECT_EQ(StationLock(file, {}).active_recipe()->at("version"), 2);
}

TEST(StationLock, LockOutOutlivesARestart) {
  TempDir dir("lock");
  const auto file = dir.path() / "station_lock.json";
  {
    StationLock lock(file, {});
    ASSERT_TRUE(lock.lock(sealed("K2"), "right"));
    // The fifth wrong try uses up the allowance and starts a lock-out of 60 seconds from kNow.
    for (int i = 0; i < 5; ++i) (void)lock.unlock("wrong", kNow);
  }
  StationLock restarted(file, {});
  EXPECT_EQ(restarted.state(kNow)["locked_for_ms"], 60'000);
  // During the lock-out even the right password gets the verdict locked. This try does not extend
  // the wait either, as the next line is accepted at exactly 60 seconds.
  EXPECT_EQ(restarted.unlock("right", kNow + 1'000)->kind, PasswordVerdict::Kind::locked);
  EXPECT_EQ(restarted.unlock("right", kNow + 60'000)->kind, PasswordVerdict::Kind::accepted);
}

TEST(StationLock, ALinesKeyAdmitsOnlyRecipesItSigned) {
  TempDir dir("lock");
  StationLock lock(dir.path() / "station_lock.json", {});
  const LineKeyPair keys = make_line_key_pair();
  EXPECT_EQ(lock.set_line_public_key("12ab").error(), "a line's public key is 64 hexadecimal digits");
  ASSERT_TRUE(lock.set_line_public_key(keys.public_key));
  EXPECT_EQ(lock.lock(sealed("K2"), "pw").error(), "the recipe is not signed");
  // Signed by a newly made pair, so there is a signature but it belongs to another key. That is
  // told apart from having none.
  EXPECT_EQ(lock.lock(*sign_recipe(sealed("K2"), make_line_key_pair()), "pw").error(),
            "the recipe's signature does not verify with the line's key");
  ASSERT_TRUE(lock.lock(*sign_recipe(sealed("K2"), keys), "pw"));
  // The key can't be changed while the station is locked, not even to an empty one.
  EXPECT_EQ(lock.set_line_public_key("").error(), "the station is locked");
}

TEST(StationLock, TheSystemsRecipeWinsAndCannotBeUnlocked) {
  TempDir dir("lock");
  const auto recipe_file = dir.write("operator-recipe.json", sealed("Line 4").dump(2));
  StationLock lock(dir.path() / "station_lock.json", {recipe_file, std::nullopt});
  const Json state = lock.state(kNow);
  EXPECT_EQ(state["mode"], "operator");
  EXPECT_EQ(state["from_system"], true);
  EXPECT_EQ(state["recipe"]["name"], "Line 4");
  // An error and not a verdict: no password opens a lock that the system set.
  EXPECT_EQ(lock.unlock("anything", kNow).error(), "Set by the system");
  EXPECT_EQ(lock.lock(sealed("K2"), "pw").error(), "Set by the system");

  Json damaged = sealed("Line 4");
  // Changed after sealing, so the seal no longer fits the content.
  damaged["settings"]["productType"] = "TVLM300";
  testing::write_file(recipe_file, damaged.dump());
  // The same object refuses the new content, so the system's file is read again after
  // construction.
  EXPECT_FALSE(lock.active_recipe());
  EXPECT_NE(lock.state(kNow)["error"].get<std::string>().find("the recipe set by the system is refused"),
            std::string::npos);
}

TEST(StationLock, AHandEditedRecipeKeepsTheStationLockedWithNothingToRun) {
  TempDir dir("lock");
  const auto file = dir.path() / "station_lock.json";
  // The temporary object has written the lock to the file by the end of this statement, and the
  // test then edits that file.
  ASSERT_TRUE(StationLock(file, {}).lock(sealed("K2"), "pw"));
  Json saved = Json::parse(testing::read_file(file));
  saved["recipe"]["settings"]["productType"] = "TVLM300";
  testing::write_file(file, saved.dump());
  StationLock reopened(file, {});
  // A recipe that fails its seal must not open the station: the mode stays operator while there is
  // no recipe to run.
  EXPECT_EQ(reopened.state(kNow)["mode"], "operator");
  EXPECT_FALSE(reopened.active_recipe());
}

TEST(RecipeLibrary, VersionsCountUpPerName) {
  TempDir dir("recipes");
  RecipeLibrary library(dir.path() / "recipes");
  EXPECT_EQ((*library.save_next_version(draft("K2")))["version"], 1);
  EXPECT_EQ((*library.save_next_version(draft("K2")))["version"], 2);
  // The name holds path separators and quotes. It counts as a name of its own, so its versions
  // start at 1, and the list gives it back unchanged.
  EXPECT_EQ((*library.save_next_version(draft("../../K2 \"v\"")))["version"], 1);
  const Json list = library.list();
  ASSERT_EQ(list.size(), 3u);
  // Sorted by name, where a dot comes before K, and within a name the newest version comes first.
  EXPECT_EQ(list[0]["name"], "../../K2 \"v\"");
  EXPECT_EQ(list[1]["version"], 2);
  EXPECT_EQ(list[2]["version"], 1);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "recipes")) {
    EXPECT_EQ(entry.path().parent_path(), dir.path() / "recipes");
  }
  EXPECT_TRUE(library.get("K2", 2));
  EXPECT_TRUE(library.remove("K2", 2));
  EXPECT_EQ(library.get("K2", 2).error(), "no recipe K2 version 2");
  EXPECT_FALSE(library.save_next_version(draft("")));
}

TEST(RecipeLibrary, AddsRecipesMadeElsewhereWithoutOverwritingAnother) {
  TempDir dir("recipes");
  RecipeLibrary library(dir.path());
  // Unlike save_next_version, add keeps the version the recipe came with, here 7.
  ASSERT_TRUE(library.add(sealed("K2", 7)));
  EXPECT_TRUE(library.add(sealed("K2", 7)));  // the same again
  Json other = draft("K2", "TVLM300");
  other["version"] = 7;
  // Same name and version but another product: the recipe already there is kept and the newcomer
  // refused.
  EXPECT_EQ(library.add(*seal_recipe(other)).error(), "another recipe K2 version 7 is already on this station");
  Json tampered = sealed("K2", 8);
  // The seal covers the author too, not just the settings.
  tampered["author"] = "someone else";
  EXPECT_FALSE(library.add(tampered));
  // Adding the same recipe twice left one entry, and the two refused ones left none.
  EXPECT_EQ(library.list().size(), 1u);
}

}  // namespace
}  // namespace quarn::records
