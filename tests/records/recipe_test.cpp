// Recipes: the canonical form and its digest, reading a file, signatures, the engineer
// password, and the guard that Start passes in operator mode.
#include <gtest/gtest.h>

#include <filesystem>

#include "records/engineer_password.h"
#include "records/file_digest_cache.h"
#include "records/image_identity.h"
#include "records/recipe.h"
#include "records/recipe_guard.h"
#include "records/recipe_signature.h"
#include "records/sha256.h"
#include "support/test_files.h"

namespace quarn::records {
namespace {

using testing::TempDir;

const std::string kToolSha = sha256_hex("the tool");

Json sample_recipe(const ImageManifest& manifest = {{"boot.img", 3, sha256_hex("abc")}}) {
  Json recipe = {
      {"format", "quarn-gui recipe"},
      {"format_version", 1},
      {"name", "K2 main board"},
      {"version", 3},
      {"author", "Li Wei"},
      {"created_at", "2027-01-04T23:30:00.000+08:00"},
      {"app_version", "1.2.0"},
      {"settings",
       {{"productType", "K2"},
        {"linkType", "serial"},
        {"imgFiles", Json::array({{{"path", "/srv/images/k2"}}})},
        {"batchNum", 2},
        {"boardConfigs", Json::array({{{"serial", {{"port", "/dev/ttyUSB0"}, {"baudrate", 115200}}}},
                                      {{"serial", {{"port", "/dev/ttyUSB1"}, {"baudrate", 115200}}}}})}}},
      {"policy", {{"allow_port_changes", false}, {"require_work_order", false}}},
      {"tool_args", Json::array({"-V", "info", "-p", "K2", "-l", "serial", "-i", "/srv/images/k2", "--batch_num", "2",
                                 "--baudrate", "115200,115200", "--serial", "/dev/ttyUSB0,/dev/ttyUSB1"})},
      {"image",
       {{"digest", manifest_digest(manifest)},
        {"file_count", manifest.size()},
        {"total_bytes", 3},
        {"manifest", manifest_json(manifest)}}},
      {"tool", {{"sha256", kToolSha}}},
  };
  return *seal_recipe(recipe);
}

TEST(RecipeCanonicalForm, IsTheDocumentedBytes) {
  const Json value = Json::parse(R"({"b":[1,-2,true,null],"a":"x\"\\\n\u0001é","digest":"left out"})");
  EXPECT_EQ(*recipe_canonical_form(value), "{\"a\":\"x\\\"\\\\\\n\\u0001\xC3\xA9\",\"b\":[1,-2,true,null]}");
}

TEST(RecipeCanonicalForm, MemberOrderAndWhiteSpaceDoNotChangeTheDigest) {
  const Json recipe = sample_recipe();
  const Json reordered = Json::parse(R"({"tool": {"sha256": ")" + kToolSha + R"("},)" + "\n  " +
                                     recipe.dump(2).substr(1));
  EXPECT_EQ(*recipe_content_digest(reordered), *recipe_content_digest(recipe));
  EXPECT_EQ(*recipe_content_digest(Json::parse(recipe.dump(4))), recipe["digest"]);
}

TEST(RecipeCanonicalForm, EveryFieldChangesTheDigest) {
  const Json recipe = sample_recipe();
  const std::vector<std::pair<std::string, Json>> changes = {
      {"/name", "K2 main board "},
      {"/version", 4},
      {"/author", "Wang"},
      {"/created_at", "2027-01-04T23:30:00.001+08:00"},
      {"/app_version", "1.2.1"},
      {"/settings/productType", "TVLM300"},
      {"/settings/imgFiles/0/path", "/srv/images/k2-old"},
      {"/settings/batchNum", 3},
      {"/settings/boardConfigs/1/serial/port", "/dev/ttyUSB2"},
      {"/settings/boardConfigs/0/serial/baudrate", 921600},
      {"/policy/allow_port_changes", true},
      {"/policy/require_work_order", true},
      {"/policy/scan_serials", false},
      {"/policy/hands_free", true},
      {"/tool_args/5", "serial,ethernet"},
      {"/image/digest", sha256_hex("other")},
      {"/image/manifest/0/1", 4},
      {"/tool/sha256", sha256_hex("another tool")},
  };
  for (const auto& [pointer, value] : changes) {
    Json changed = recipe;
    changed[Json::json_pointer(pointer)] = value;
    EXPECT_NE(*recipe_content_digest(changed), recipe["digest"]) << pointer;
  }
}

TEST(RecipeCanonicalForm, RefusesWhatHasNoSingleForm) {
  EXPECT_FALSE(recipe_canonical_form(Json{{"baud", 1.5}}));
  EXPECT_FALSE(recipe_canonical_form(Json{{"name", std::string("st\xff\xfe")}}));
}

TEST(RecipeFile, ReadsWhatWasWritten) {
  const Json recipe = sample_recipe();
  auto read = parse_recipe(recipe.dump(2));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, recipe);
}

TEST(RecipeFile, RefusesWhatIsNotAGoodRecipe) {
  const Json good = sample_recipe();
  auto with = [&](const std::string& pointer, const Json& value) {
    Json changed = good;
    changed[Json::json_pointer(pointer)] = value;
    return changed.dump();
  };
  auto without = [&](const std::string& member) {
    Json changed = good;
    changed.erase(member);
    return changed.dump();
  };
  std::string deep(40, '[');
  deep += std::string(40, ']');
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "not a recipe: "},
      {"[1,2]", "not a recipe: not a JSON object"},
      {R"({"name": "x"})", "not a recipe: no `format`"},
      {with("/format_version", 2), "the recipe is of format 2, newer than this application reads (1)"},
      {without("name"), "not a recipe: `name` is missing"},
      {with("/version", "3"), "not a recipe: `version` has the wrong type"},
      {with("/image/manifest/0", Json::array({"a", 1})), "not a recipe: `image.manifest` holds an entry"},
      {with("/tool/sha256", "short"), "not a recipe: `tool.sha256` is not a SHA-256"},
      {with("/settings/productType", "TVLM300"), "the recipe's digest does not match its content"},
      {with("/policy/require_badge", true), "not a recipe: `policy.require_badge` is not a policy this application knows"},
      {with("/policy/scan_serials", "yes"), "not a recipe: `policy.scan_serials` has the wrong type"},
      {with("/policy/hands_free", 1), "not a recipe: `policy.hands_free` has the wrong type"},
      {with("/policy", Json::array()), "not a recipe: `policy` has the wrong type"},
      {with("/tool_args", "-p K2"), "not a recipe: `tool_args` has the wrong type"},
      {with("/tool_args/1", 3), "not a recipe: `tool_args` holds an element that is not a text"},
      {with("/tool_args/9", "0"), "not a recipe: `tool_args`: no --batch_num of 1 to 8 boards"},
      {with("/tool_args/13", "/dev/ttyUSB0"), "not a recipe: `tool_args`: --serial holds 1 entries for 2 boards"},
      {deep, "nested deeper than 16 levels"},
      {std::string(kMaxRecipeBytes + 1, ' '), "not a recipe: the file is larger than 8 MiB"},
  };
  for (const auto& c : cases) {
    auto read = parse_recipe(c.text);
    ASSERT_FALSE(read) << c.text.substr(0, 80);
    EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
  }
}

TEST(RecipeFile, PolicyMembersReadAsFalseWhenAbsent) {
  Json recipe = sample_recipe();
  RecipePolicy policy = recipe_policy(recipe);
  EXPECT_FALSE(policy.allow_port_changes || policy.require_work_order || policy.scan_serials || policy.hands_free);
  recipe["policy"] = {{"scan_serials", true}, {"hands_free", true}};
  recipe = *seal_recipe(recipe);
  ASSERT_TRUE(check_recipe(recipe));
  policy = recipe_policy(recipe);
  EXPECT_TRUE(policy.scan_serials && policy.hands_free);
  EXPECT_FALSE(policy.allow_port_changes || policy.require_work_order);
  EXPECT_EQ(recipe_tool_args(recipe)->at(3), "K2");
  // A recipe made before recipes kept their tool arguments is still read.
  recipe.erase("tool_args");
  recipe = *seal_recipe(recipe);
  EXPECT_TRUE(check_recipe(recipe));
  EXPECT_FALSE(recipe_tool_args(recipe));
}

TEST(RecipeFile, ProductMustBeInstalled) {
  EXPECT_TRUE(check_recipe_product(sample_recipe(), {"K2", "TVLM300"}));
  auto missing = check_recipe_product(sample_recipe(), {"TVLM300"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "the recipe's product K2 is not in the installed configuration");
}

TEST(RecipeCompare, NamesEachFieldThatDiffers) {
  const Json before = sample_recipe();
  Json after = before;
  after["version"] = 4;
  after["settings"]["boardConfigs"][1]["serial"]["port"] = "/dev/ttyUSB7";
  after["policy"]["require_work_order"] = true;
  after["settings"]["eraseScrub"] = true;
  after = *seal_recipe(after);
  std::vector<std::string> paths;
  for (const RecipeDifference& d : compare_recipes(before, after)) paths.push_back(d.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"version", "settings.boardConfigs[1].serial.port",
                                             "settings.eraseScrub", "policy.require_work_order"}));
}

TEST(RecipeCompare, AnAbsentPolicyMemberIsFalse) {
  Json before = sample_recipe();
  before["policy"] = Json::object();  // saved before any member existed
  Json after = sample_recipe();
  after["policy"] = {{"allow_port_changes", false}, {"hands_free", false}};
  EXPECT_TRUE(compare_recipes(*seal_recipe(before), *seal_recipe(after)).empty());
  after["policy"]["hands_free"] = true;
  const auto differences = compare_recipes(*seal_recipe(before), *seal_recipe(after));
  ASSERT_EQ(differences.size(), 1u);
  EXPECT_EQ(differences[0].path, "policy.hands_free");
  EXPECT_EQ(differences[0].before, Json(false));
}

TEST(RecipeSignature, VerifiesOnlyTheSignedContentWithTheLinesKey) {
  const LineKeyPair keys = make_line_key_pair();
  auto signed_recipe = sign_recipe(sample_recipe(), keys);
  ASSERT_TRUE(signed_recipe) << signed_recipe.error();
  EXPECT_TRUE(verify_recipe_signature(*signed_recipe, keys.public_key));
  EXPECT_TRUE(check_recipe(*signed_recipe));

  Json changed = *signed_recipe;
  changed["settings"]["batchNum"] = 1;
  changed = *seal_recipe(changed);
  changed["signature"] = (*signed_recipe)["signature"];  // the old signature on new content
  EXPECT_EQ(verify_recipe_signature(changed, keys.public_key).error(),
            "the recipe's signature does not verify with the line's key");

  Json flipped = *signed_recipe;
  std::string signature = flipped["signature"];
  signature[10] = signature[10] == '0' ? '1' : '0';
  flipped["signature"] = signature;
  EXPECT_FALSE(verify_recipe_signature(flipped, keys.public_key));

  EXPECT_FALSE(verify_recipe_signature(*signed_recipe, make_line_key_pair().public_key));
  EXPECT_EQ(verify_recipe_signature(sample_recipe(), keys.public_key).error(), "the recipe is not signed");
}

TEST(RecipeSignature, SecretKeyFileGivesTheSameKeys) {
  const LineKeyPair keys = make_line_key_pair();
  auto read = read_line_secret_key_file(line_secret_key_file(keys));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->public_key, keys.public_key);
  EXPECT_EQ(read->secret_key, keys.secret_key);
  EXPECT_FALSE(read_line_secret_key_file("quarn-gui line secret key (Ed25519)\nzz"));
  EXPECT_EQ(*parse_line_public_key("  " + keys.public_key + "\n"), keys.public_key);
  EXPECT_FALSE(parse_line_public_key(keys.public_key.substr(1)));
}

TEST(EngineerPassword, HashIsSaltedAndOnlyTheRightPasswordMatches) {
  auto first = hash_engineer_password("line 4 engineer");
  auto second = hash_engineer_password("line 4 engineer");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->find("line 4 engineer"), std::string::npos);
  EXPECT_TRUE(first->starts_with("$argon2id$"));
  EXPECT_TRUE(engineer_password_matches(*first, "line 4 engineer"));
  EXPECT_FALSE(engineer_password_matches(*first, "line 4 engineeR"));
  EXPECT_FALSE(engineer_password_matches("", ""));
  EXPECT_FALSE(hash_engineer_password(""));
}

TEST(EngineerPassword, FiveWrongTriesLockThePromptForAMinute) {
  const std::string hash = *hash_engineer_password("right");
  PasswordTries tries;
  std::int64_t now = 1'000'000;
  for (int left = 4; left >= 1; --left) {
    const PasswordVerdict verdict = try_engineer_password(tries, hash, "wrong", now);
    EXPECT_EQ(verdict.kind, PasswordVerdict::Kind::wrong);
    EXPECT_EQ(verdict.tries_left, left);
  }
  EXPECT_EQ(try_engineer_password(tries, hash, "wrong", now).kind, PasswordVerdict::Kind::locked);
  // Locked: even the right password is refused until the minute has passed.
  const PasswordVerdict locked = try_engineer_password(tries, hash, "right", now + 59'000);
  EXPECT_EQ(locked.kind, PasswordVerdict::Kind::locked);
  EXPECT_EQ(locked.locked_for_ms, 1'000);
  EXPECT_EQ(try_engineer_password(tries, hash, "right", now + 60'000).kind, PasswordVerdict::Kind::accepted);
  EXPECT_EQ(tries.wrong, 0);
}

class RecipeGuard : public ::testing::Test {
 protected:
  RecipeGuard() {
    dir.write("boot.img", "boot image");
    dir.write("rootfs/system.img", std::string(100'000, 's'));
    dir.write("partition_gpt.json", "{}");
    FileDigestCache fresh;
    manifest = *image_manifest(dir.path(), fresh);
    recipe = sample_recipe(manifest);
  }
  Json check(FileDigestCache& cache, std::optional<std::string> tool = kToolSha) {
    GuardInputs inputs{&recipe, std::nullopt, dir.path(), std::move(tool)};
    return check_start_against_recipe(inputs, cache);
  }

  TempDir dir{"recipe-image"};
  ImageManifest manifest;
  Json recipe;
};

TEST_F(RecipeGuard, TheRecipesImageAndToolPass) {
  FileDigestCache cache;
  EXPECT_EQ(check(cache), Json::parse(R"({"allowed": true, "mismatches": []})"));
  EXPECT_EQ(manifest_digest(manifest), *image_digest(dir.path()));  // the records' identity
}

TEST_F(RecipeGuard, NamesTheFilesAddedRemovedAndChanged) {
  dir.write("boot.img", "boot imagf");
  dir.write("extra.img", "new");
  std::filesystem::remove(dir.path() / "partition_gpt.json");
  FileDigestCache cache;
  const Json verdict = check(cache);
  ASSERT_EQ(verdict["mismatches"].size(), 1u) << verdict.dump();
  EXPECT_EQ(verdict["allowed"], false);
  const Json& image = verdict["mismatches"][0];
  EXPECT_EQ(image["what"], "image");
  EXPECT_EQ(image["expected"], short_digest(recipe["image"]["digest"].get<std::string>()));
  EXPECT_EQ(image["changed"], Json::array({"boot.img"}));
  EXPECT_EQ(image["added"], Json::array({"extra.img"}));
  EXPECT_EQ(image["removed"], Json::array({"partition_gpt.json"}));
}

TEST_F(RecipeGuard, RefusesAnotherToolOrAnUnreadableOne) {
  FileDigestCache cache;
  const Json other = check(cache, sha256_hex("last month's tool"));
  EXPECT_EQ(other["mismatches"][0], Json({{"what", "tool"}, {"expected", short_digest(kToolSha)},
                                          {"found", short_digest(sha256_hex("last month's tool"))}}));
  EXPECT_EQ(check(cache, std::nullopt)["mismatches"][0]["found"], "");
}

TEST_F(RecipeGuard, RefusesARecipeWhoseContentNoLongerMatchesItsDigest) {
  recipe["settings"]["productType"] = "TVLM300";
  FileDigestCache cache;
  const Json verdict = check(cache);
  ASSERT_EQ(verdict["allowed"], false);
  EXPECT_EQ(verdict["mismatches"][0]["what"], "recipe");
}

TEST_F(RecipeGuard, RequiresTheLinesSignatureWhenAKeyIsSet) {
  const LineKeyPair keys = make_line_key_pair();
  FileDigestCache cache;
  GuardInputs inputs{&recipe, keys.public_key, dir.path(), kToolSha};
  EXPECT_EQ(check_start_against_recipe(inputs, cache)["mismatches"][0]["error"], "the recipe is not signed");
  recipe = *sign_recipe(recipe, keys);
  EXPECT_EQ(check_start_against_recipe(inputs, cache)["allowed"], true);
}

TEST_F(RecipeGuard, ACachedDigestIsNotTrustedOnceTheFileWasWritten) {
  const std::filesystem::path cache_file = dir.path().parent_path() / (dir.path().filename().string() + ".digests");
  {
    FileDigestCache cache(cache_file);
    EXPECT_EQ(check(cache)["allowed"], true);
  }
  // Same size, modification time set back: only the change time tells.
  const std::filesystem::path boot = dir.path() / "boot.img";
  const auto modified = std::filesystem::last_write_time(boot);
  testing::write_file(boot, "boot imagX");
  std::filesystem::last_write_time(boot, modified);
  FileDigestCache reloaded(cache_file);
  const Json verdict = check(reloaded);
  ASSERT_EQ(verdict["allowed"], false) << verdict.dump();
  EXPECT_EQ(verdict["mismatches"][0]["changed"], Json::array({"boot.img"}));
  std::filesystem::remove(cache_file);
}

TEST_F(RecipeGuard, AnUnchangedFolderIsAnsweredFromTheCacheAfterARestart) {
  const std::filesystem::path cache_file = dir.path().parent_path() / (dir.path().filename().string() + ".digests");
  { FileDigestCache cache(cache_file); (void)check(cache); }
  FileDigestCache reloaded(cache_file);
  EXPECT_EQ(check(reloaded)["allowed"], true);
  for (const ManifestEntry& entry : manifest) {
    const std::filesystem::path file = dir.path() / entry.path;
    EXPECT_EQ(reloaded.find(file, *platform::file_stamp(file)), entry.sha256_hex) << entry.path;
  }
  std::filesystem::remove(cache_file);
}

}  // namespace
}  // namespace quarn::records
