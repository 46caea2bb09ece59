#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "bridge/json.h"
#include "bridge/result.h"
#include "records/file_digest_cache.h"
#include "records/recipe_library.h"
#include "records/station_lock.h"

namespace quarn::records {

// Where a station keeps what its recipes need.
struct RecipePlaces {
  std::filesystem::path library;           // the station's recipe files
  std::filesystem::path lock;              // station_lock.json
  std::filesystem::path digest_cache;      // the file digests that outlive a restart
  std::filesystem::path records_settings;  // the central database's connection and station name
  std::optional<std::filesystem::path> tool;
};

// The event of a folder being hashed for a recipe: {purpose: "save"|"start", done_bytes,
// total_bytes}, at most five a second and once at the end.
inline constexpr const char* kRecipeGuardEvent = "recipe_guard";

// The recipes of one station: its library, the operator lock and the guard at Start. Every
// recipe command body is a method; `check_run` is what run_quarn asks before the tool starts.
class RecipeService {
 public:
  using Places = std::function<Result<RecipePlaces>()>;
  // The product names of the installed configuration.
  using Products = std::function<Result<std::set<std::string>>()>;
  RecipeService(Places places, Products products);

  // A new version of `name` from the page's burn settings record, the tool arguments the
  // page builds from it (which must name the same product, link, mode, storage, firmware
  // type and image), the image folder it names (hashed now) and the tool beside the
  // application.
  CommandResult save(const Json& settings, const std::vector<std::string>& tool_args, const std::string& name,
                     const std::string& author, const Json& policy, const std::shared_ptr<Emitter>& emitter);
  CommandResult list();
  CommandResult get(const std::string& name, int version);
  // [{path, before, after}] from the first recipe to the second.
  CommandResult compare(const std::string& name, int version, const std::string& other_name, int other_version);
  CommandResult export_to(const std::string& name, int version, const std::string& path);
  CommandResult import_text(const std::string& text);
  CommandResult remove(const std::string& name, int version);
  CommandResult sign(const std::string& name, int version, const std::string& secret_key_file);
  // Writes a new key pair's secret half to `secret_key_file`; answers the public half.
  CommandResult make_line_key(const std::string& secret_key_file);

  CommandResult publish(const std::string& name, int version);
  CommandResult list_published();
  // Fetched recipes join the station's library, ready to be locked.
  CommandResult fetch_published(const std::string& name, int version);

  CommandResult mode();
  CommandResult lock(const std::string& name, int version, const std::optional<std::string>& password);
  // {result: "accepted"|"wrong"|"locked", tries_left, locked_for_ms}
  CommandResult unlock(const std::string& password);
  CommandResult set_line_public_key(const std::string& key);

  // The guard of Start in operator mode: {mode, allowed, mismatches, recipe: {name, version,
  // digest}}; in engineer mode always allowed.
  CommandResult check_start(const std::shared_ptr<Emitter>& emitter);
  // run_quarn's own check: in operator mode the tool's arguments must be the recipe's (all
  // of them when the recipe keeps its argument list, see check_run_args; else the product,
  // link, mode, storage, firmware type and image), the run's context must have what the
  // policy requires (see check_run_policy), and the guard must pass for its image folder
  // now. Never trusts the page: the run's context (an object, when given) gets the mode and
  // recipe from here.
  Status check_run(const std::vector<std::string>& tool_args, Json& run);

 private:
  struct Parts {
    RecipePlaces places;
    std::unique_ptr<RecipeLibrary> library;
    std::unique_ptr<StationLock> lock;
    std::unique_ptr<FileDigestCache> cache;
  };
  Result<Parts*> parts();
  Json guard(Parts& parts, const Json& recipe, const std::shared_ptr<Emitter>& emitter);
  Status check_product(const Json& recipe);

  Places places_source_;
  Products products_;
  std::mutex mutex_;
  std::unique_ptr<Parts> parts_;
};

// The application's places: beside the other records files in the user's folders.
Result<RecipePlaces> application_recipe_places();

}  // namespace quarn::records
