/*
 * Keeps each recipe as one JSON file in a folder, named by a digest of the recipe's name plus its
 * version. Single lookups go straight to that file, while listing and version numbering parse the
 * whole folder. A draft is numbered, sealed, checked and written in that order; a recipe made
 * elsewhere is checked and written as it stands. One mutex covers the file access of a library
 * object, and the private helpers rely on their caller to hold it.
 */
#include "records/recipe_library.h"

#include <algorithm>
#include <system_error>

#include "base/app_identity.h"
#include "platform/paths.h"
#include "records/recipe.h"
#include "records/sha256.h"
#include "text/replace_file.h"
#include "text/text_file.h"

namespace quarn::records {
namespace fs = std::filesystem;

Result<fs::path> recipe_library_path() {
  const std::optional<fs::path> root = platform::user_data_root();
  if (!root) return fail("failed to get data dir");
  return *root / kAppIdentifier / "recipes";
}

RecipeLibrary::RecipeLibrary(fs::path folder) : folder_(std::move(folder)) {}

// A name may hold any character: the file is named by its digest, never by the name.
fs::path RecipeLibrary::file_of(std::string_view name, std::int64_t version) const {
  // Version 3 of a name gives 24 hex digits followed by -v3.json. The same name and version lead
  // to the same file every time, which lets add, get and remove find it without a scan.
  return folder_ / (sha256_hex(name).substr(0, 24) + "-v" + std::to_string(version) + ".json");
}

// Takes no lock, as mutex_ is not recursive and the callers hold it already. Files that cannot be
// read or parsed are skipped, and a missing folder gives an empty list because the iterator's
// error ends the loop at once.
std::vector<Json> RecipeLibrary::read_all() const {
  std::vector<Json> recipes;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".json") continue;
    auto text = read_utf8_file(it->path());
    if (!text) continue;
    auto recipe = parse_recipe(*text);
    if (recipe) recipes.push_back(std::move(*recipe));
  }
  return recipes;
}

Result<Json> RecipeLibrary::save_next_version(Json draft) {
  if (!draft.is_object() || !draft.contains("name") || !draft["name"].is_string() ||
      draft["name"].get_ref<const std::string&>().empty()) {
    return fail("a recipe needs a name");
  }
  // Held from the scan to the write. If it were released in between, two saves of one name could
  // pick the same number and the second would replace the first.
  std::lock_guard lock(mutex_);
  std::int64_t version = 1;
  for (const Json& recipe : read_all()) {
    // One above the highest version found: with versions 1 and 4 present the draft becomes 5, so
    // gaps are not filled.
    if (recipe["name"] == draft["name"]) version = std::max(version, recipe["version"].get<std::int64_t>() + 1);
  }
  draft["version"] = version;
  // The version is set before sealing, and the check runs on the sealed result, so a draft that
  // fails it never reaches the disk.
  auto sealed = seal_recipe(std::move(draft));
  if (!sealed) return sealed;
  if (Status valid = check_recipe(*sealed); !valid) return fail(valid.error());
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return fail("save recipe failed: " + ec.message());
  if (Status written = replace_file(file_of((*sealed)["name"].get<std::string>(), version), sealed->dump(2) + "\n");
      !written) {
    return fail("save recipe failed: " + written.error());
  }
  return sealed;
}

Result<Json> RecipeLibrary::add(const Json& recipe) {
  if (Status valid = check_recipe(recipe); !valid) return fail(valid.error());
  const std::string name = recipe["name"];
  const std::int64_t version = recipe["version"];
  std::lock_guard lock(mutex_);
  const fs::path file = file_of(name, version);
  if (path_exists(file)) {
    auto text = read_utf8_file(file);
    auto existing = text ? parse_recipe(*text) : Result<Json>(fail(text.error()));
    // An equal digest ends here without writing, so the file keeps its present content. Only a
    // readable recipe with another digest is a conflict; a file that does not parse is overwritten
    // below.
    if (existing && (*existing)["digest"] == recipe["digest"]) return recipe;
    if (existing) {
      return fail("another recipe " + name + " version " + std::to_string(version) + " is already on this station");
    }
  }
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return fail("save recipe failed: " + ec.message());
  if (Status written = replace_file(file, recipe.dump(2) + "\n"); !written) {
    return fail("save recipe failed: " + written.error());
  }
  return recipe;
}

Json RecipeLibrary::list() const {
  std::vector<Json> recipes;
  {
    std::lock_guard lock(mutex_);
    recipes = read_all();
  }
  std::sort(recipes.begin(), recipes.end(), [](const Json& a, const Json& b) {
    if (a["name"] != b["name"]) return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
    return a["version"].get<std::int64_t>() > b["version"].get<std::int64_t>();
  });
  Json out = Json::array();
  for (const Json& r : recipes) {
    out.push_back({{"name", r["name"]},
                   {"version", r["version"]},
                   {"author", r["author"]},
                   {"created_at", r["created_at"]},
                   {"digest", r["digest"]},
                   {"signed", r.contains("signature")}});
  }
  return out;
}

Result<Json> RecipeLibrary::get(std::string_view name, std::int64_t version) const {
  std::lock_guard lock(mutex_);
  const fs::path file = file_of(name, version);
  if (!path_exists(file)) return fail("no recipe " + std::string(name) + " version " + std::to_string(version));
  auto text = read_utf8_file(file);
  if (!text) return fail("read recipe failed: " + text.error());
  auto recipe = parse_recipe(*text);
  if (!recipe) return fail(recipe.error());
  // The file name holds only a shortened digest of the name, so the content decides which recipe
  // this is.
  if ((*recipe)["name"] != name || (*recipe)["version"] != version) {
    return fail("no recipe " + std::string(name) + " version " + std::to_string(version));
  }
  return recipe;
}

Status RecipeLibrary::remove(std::string_view name, std::int64_t version) {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  // remove answers false both for a missing file and for an error; only ec tells the two apart.
  if (!fs::remove(file_of(name, version), ec)) {
    if (ec) return fail("delete recipe failed: " + ec.message());
    return fail("no recipe " + std::string(name) + " version " + std::to_string(version));
  }
  return {};
}

}  // namespace quarn::records
