/*
 * Carries out the recipe commands of a station by joining its library, lock and digest cache with
 * the flashing tool's identity and the central database. These parts are built on first use and
 * shared by later calls. Saving records settings, arguments, image manifest and tool digest in one
 * document, and locking makes one stored recipe the active one. The checks at Start and before a
 * run then hold the station to that active recipe in operator mode and let everything pass in
 * engineer mode.
 */
#include "records/recipe_service.h"

#include <chrono>
#include <iostream>

#include "base/app_identity.h"
#include "base/version.h"
#include "platform/credential_store.h"
#include "platform/odbc.h"
#include "platform/paths.h"
#include "records/central_recipes.h"
#include "records/recipe.h"
#include "records/recipe_args.h"
#include "records/recipe_guard.h"
#include "records/recipe_run_policy.h"
#include "records/recipe_signature.h"
#include "records/record_time.h"
#include "records/records_settings.h"
#include "records/tool_arguments.h"
#include "records/tool_identity.h"
#include "text/replace_file.h"
#include "text/text_file.h"

namespace quarn::records {
namespace fs = std::filesystem;
namespace {

constexpr int kCentralSeconds = 10;
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

// The folder or file a settings record's -i names: its first image entry.
std::string image_path_of(const Json& settings) {
  // A wrong shape anywhere on the way gives an empty string instead of an exception. Callers take
  // that as "no image": save refuses it, and guard answers with a mismatch.
  if (!settings.is_object() || !settings.contains("imgFiles") || !settings["imgFiles"].is_array() ||
      settings["imgFiles"].empty()) {
    return "";
  }
  const Json& first = settings["imgFiles"][0];
  if (!first.is_object() || !first.contains("path") || !first["path"].is_string()) return "";
  return first["path"];
}

// A missing member and one that is not text both read as empty, which check_settings_flags treats
// like a flag that is not given.
std::string setting_text(const Json& settings, const char* member) {
  if (!settings.is_object() || !settings.contains(member) || !settings[member].is_string()) return "";
  return settings[member];
}

// The flags every recipe holds to its settings, even one without its own argument list:
// the image folder among them is the one the guard hashes.
Status check_settings_flags(const Json& settings, const std::vector<std::string>& tool_args) {
  const std::pair<const char*, std::string> fixed[] = {
      {"-p", setting_text(settings, "productType")},
      {"-l", setting_text(settings, "linkType")},
      {"-d", setting_text(settings, "dlMode")},
      {"--storage_type", setting_text(settings, "storageType")},
      {"--security_type", setting_text(settings, "firmwareType")},
      {"-i", image_path_of(settings)},
  };
  for (const auto& [flag, expected] : fixed) {
    // A flag that is not given equals an empty setting. Without --storage_type the check passes
    // when storageType is empty or missing, and fails when it holds a text.
    const std::optional<std::string> given = tool_flag_value(tool_args, flag);
    if (given.value_or("") != expected) {
      return fail(std::string(flag) + " is \"" + given.value_or("") + "\", the recipe says \"" + expected + "\"");
    }
  }
  return {};
}

// The number of boards a run's --batch_num names; 1 when it names none.
int batch_of(const std::vector<std::string>& tool_args) {
  const std::string text = tool_flag_value(tool_args, "--batch_num").value_or("1");
  try {
    // The count feeds the serial check, so it never drops below one board: "4" gives 4, "0" and
    // "-2" give 1, and a text without a number throws and gives 1 as well.
    return std::max(1, std::stoi(text));
  } catch (const std::exception&) {
    return 1;
  }
}

// Progress of a hashing job as events, at most five a second and once at the end.
class ProgressEvents {
 public:
  ProgressEvents(std::shared_ptr<Emitter> emitter, std::string purpose)
      : emitter_(std::move(emitter)), purpose_(std::move(purpose)) {}
  bool operator()(std::uint64_t done, std::uint64_t total) {
    const auto now = std::chrono::steady_clock::now();
    // The test for done == total lets the final report through even when the interval has not
    // passed. Without an emitter nothing is sent, which is how check_run hashes silently.
    if (emitter_ && (done == total || now - last_ >= kProgressInterval)) {
      last_ = now;
      emitter_->emit(kRecipeGuardEvent, {{"purpose", purpose_}, {"done_bytes", done}, {"total_bytes", total}});
    }
    // False would stop the hashing, so a job reported through this object runs to its end.
    return true;
  }

 private:
  std::shared_ptr<Emitter> emitter_;
  std::string purpose_;
  std::chrono::steady_clock::time_point last_{};
};

// An open connection and the station name read from the same settings, so publishing names the
// station as it was set when the connection was made.
struct Central {
  std::unique_ptr<platform::OdbcConnection> db;
  std::string station;
};

Result<Central> connect_central(const fs::path& settings_file) {
  const RecordsSettings settings = load_records_settings(settings_file);
  if (settings.connection.value.empty()) return fail("no central database is set");
  std::optional<std::string> password;
  // When no secret can be read, the password stays unset and the connection is tried without one.
  if (auto secret = platform::read_secret(kPasswordSecret)) password = *secret;
  auto db = platform::OdbcConnection::open(settings.connection.value, password, kCentralSeconds);
  if (!db) return fail(db.error());
  // Done on every connection, so publishing, listing and fetching can each be the first to use a
  // database.
  if (Status table = ensure_recipes_table(**db); !table) return fail(table.error());
  return Central{std::move(*db), settings.station.value};
}

// What the guard found, in one line of English for the log and run_quarn's refusal.
std::string mismatch_text(const Json& mismatches) {
  std::string out;
  for (const Json& m : mismatches) {
    if (!out.empty()) out += "; ";
    const std::string what = m.value("what", "");
    // An entry with an error text has no expected and found digests to print, so it ends here.
    if (m.contains("error")) {
      out += what + ": " + m["error"].get<std::string>();
      continue;
    }
    // An empty found digest is put into words: a tool entry with expected "ab12" and found ""
    // reads "tool ab12 expected, unreadable found".
    out += what + " " + m.value("expected", "") + " expected, " +
           (m.value("found", "").empty() ? std::string("unreadable") : m.value("found", "")) + " found";
    for (const char* list : {"added", "removed", "changed"}) {
      if (!m.contains(list) || m[list].empty()) continue;
      out += std::string(", ") + list + ":";
      for (const Json& path : m[list]) out += " " + path.get<std::string>();
    }
  }
  return out;
}

// Takes all three members as present, so it is meant for recipes that came through the library or
// the lock.
Json recipe_summary(const Json& recipe) {
  return {{"name", recipe["name"]}, {"version", recipe["version"]}, {"digest", recipe["digest"]}};
}

}  // namespace

Result<RecipePlaces> application_recipe_places() {
  auto library = recipe_library_path();
  if (!library) return fail(library.error());
  auto lock = station_lock_path();
  if (!lock) return fail(lock.error());
  auto settings = records_settings_path();
  if (!settings) return fail(settings.error());
  // The parent of the recipes folder is the application's own data folder, so the digest cache
  // lies beside the recipes and not among them.
  return RecipePlaces{*library, *lock, library->parent_path() / "file_digests.txt", *settings, application_tool_path()};
}

RecipeService::RecipeService(Places places, Products products)
    : places_source_(std::move(places)), products_(std::move(products)) {}

Result<RecipeService::Parts*> RecipeService::parts() {
  // Held only while the parts are looked up or built, not while a command hashes files or talks to
  // the database. The pointer handed out stays valid for the life of the service, because parts_
  // is set once and never replaced.
  std::lock_guard lock(mutex_);
  if (parts_) return parts_.get();
  auto places = places_source_();
  // A failure is not remembered: parts_ stays empty and the next command asks for the places
  // again.
  if (!places) return fail(places.error());
  // Built in a local and moved into parts_ last, so an exception halfway leaves nothing half made
  // behind.
  auto made = std::make_unique<Parts>();
  made->places = *places;
  made->library = std::make_unique<RecipeLibrary>(places->library);
  made->lock = std::make_unique<StationLock>(places->lock, system_lock_from_environment());
  made->cache = std::make_unique<FileDigestCache>(places->digest_cache);
  parts_ = std::move(made);
  return parts_.get();
}

Status RecipeService::check_product(const Json& recipe) {
  // A service made without a source of product names skips this check. A source that is there but
  // fails refuses the recipe.
  if (!products_) return {};
  auto products = products_();
  if (!products) return fail("the installed configuration cannot be read: " + products.error());
  return check_recipe_product(recipe, *products);
}

CommandResult RecipeService::save(const Json& settings, const std::vector<std::string>& tool_args,
                                  const std::string& name, const std::string& author, const Json& policy,
                                  const std::shared_ptr<Emitter>& emitter) {
  auto p = parts();
  if (!p) return fail(p.error());
  if (!settings.is_object()) return fail("the burn settings are not a record");
  if (!policy.is_object()) return fail("the recipe's policy is not a record");
  // This and the refusals below it come before the hashing, which may have to read the whole
  // image.
  if ((*p)->lock->state(now_ms())["mode"] == "operator") return fail("the station is locked");
  const std::string image = image_path_of(settings);
  if (image.empty()) return fail("a recipe needs an image folder");
  if (Status form = check_recipe_args_form(tool_args); !form) return fail("the tool arguments: " + form.error());
  // The recipe keeps settings and arguments side by side, and check_run compares a run with both.
  // A pair that disagreed would ask two different things of the same run.
  if (Status same = check_settings_flags(settings, tool_args); !same) {
    return fail("the tool arguments do not match the settings: " + same.error());
  }
  // A station without a tool path gets an empty identity and is refused by the next line, just
  // like one whose tool cannot be read.
  const ToolIdentity tool = (*p)->places.tool ? tool_identity(*(*p)->places.tool) : ToolIdentity{};
  if (!tool.sha256) return fail("the flashing tool cannot be read");
  ProgressEvents progress(emitter, "save");
  // std::ref makes the callback use this very object, so the time of the last event is kept in one
  // place. progress is a local that outlives the call.
  auto manifest = image_manifest(path_from_text(image), *(*p)->cache, std::ref(progress));
  if (!manifest) return fail(manifest.error());
  std::uint64_t total = 0;
  for (const ManifestEntry& entry : *manifest) total += entry.size;
  // The version and digest are absent on purpose, as the library sets them when it saves. The
  // image part holds both the manifest and its digest, with totals taken from the same manifest:
  // files of 100 and 250 bytes give file_count 2 and total_bytes 350.
  Json draft = {{"format", kRecipeFormat},
                {"format_version", kRecipeFormatVersion},
                {"name", name},
                {"author", author},
                {"created_at", iso_local(now_ms())},
                {"app_version", kAppVersion},
                {"settings", settings},
                {"policy", policy},
                {"tool_args", tool_args},
                {"image",
                 {{"digest", manifest_digest(*manifest)},
                  {"file_count", manifest->size()},
                  {"total_bytes", total},
                  {"manifest", manifest_json(*manifest)}}},
                {"tool", {{"sha256", *tool.sha256}}}};
  auto saved = (*p)->library->save_next_version(std::move(draft));
  if (!saved) return fail(saved.error());
  return *saved;
}

CommandResult RecipeService::list() {
  auto p = parts();
  if (!p) return fail(p.error());
  return (*p)->library->list();
}

CommandResult RecipeService::get(const std::string& name, int version) {
  auto p = parts();
  if (!p) return fail(p.error());
  auto recipe = (*p)->library->get(name, version);
  if (!recipe) return fail(recipe.error());
  return *recipe;
}

CommandResult RecipeService::compare(const std::string& name, int version, const std::string& other_name,
                                     int other_version) {
  auto p = parts();
  if (!p) return fail(p.error());
  auto before = (*p)->library->get(name, version);
  if (!before) return fail(before.error());
  auto after = (*p)->library->get(other_name, other_version);
  if (!after) return fail(after.error());
  Json out = Json::array();
  for (const RecipeDifference& d : compare_recipes(*before, *after)) {
    out.push_back({{"path", d.path}, {"before", d.before}, {"after", d.after}});
  }
  return out;
}

CommandResult RecipeService::export_to(const std::string& name, int version, const std::string& path) {
  auto p = parts();
  if (!p) return fail(p.error());
  auto recipe = (*p)->library->get(name, version);
  if (!recipe) return fail(recipe.error());
  // The same layout as the library's own files, a two-space indent and a closing newline, so an
  // export can be read back through import_text.
  if (Status written = replace_file(path_from_text(path), recipe->dump(2) + "\n"); !written) {
    return fail("export recipe failed: " + written.error());
  }
  return nullptr;
}

CommandResult RecipeService::import_text(const std::string& text) {
  auto p = parts();
  if (!p) return fail(p.error());
  auto recipe = parse_recipe(text);
  if (!recipe) return fail(recipe.error());
  // Checked before the library is touched, so a recipe for a product this station does not have
  // leaves no file behind.
  if (Status product = check_product(*recipe); !product) return fail(product.error());
  // An unsigned recipe may be imported, and a signature is verified here only when the station
  // holds a line key. Whether a recipe must be signed is settled at Start, where guard passes that
  // key on.
  if (recipe->contains("signature")) {
    if (auto key = (*p)->lock->line_public_key()) {
      if (Status verified = verify_recipe_signature(*recipe, *key); !verified) return fail(verified.error());
    }
  }
  auto added = (*p)->library->add(*recipe);
  if (!added) return fail(added.error());
  return recipe_summary(*added);
}

CommandResult RecipeService::remove(const std::string& name, int version) {
  auto p = parts();
  if (!p) return fail(p.error());
  if (Status removed = (*p)->library->remove(name, version); !removed) return fail(removed.error());
  return nullptr;
}

CommandResult RecipeService::sign(const std::string& name, int version, const std::string& secret_key_file) {
  auto p = parts();
  if (!p) return fail(p.error());
  auto recipe = (*p)->library->get(name, version);
  if (!recipe) return fail(recipe.error());
  // The key file is read and the signature made before anything is removed, so a bad path or key
  // leaves the library as it was.
  auto text = read_utf8_file(path_from_text(secret_key_file));
  if (!text) return fail("read key file failed: " + text.error());
  auto keys = read_line_secret_key_file(*text);
  if (!keys) return fail(keys.error());
  auto signed_recipe = sign_recipe(*recipe, *keys);
  if (!signed_recipe) return fail(signed_recipe.error());
  // The same name, version and digest: the signed file replaces the unsigned one.
  if (Status removed = (*p)->library->remove(name, version); !removed) return fail(removed.error());
  // With the old file still in place, add would find an equal digest and answer without writing,
  // and the signature would be lost. That is why the removal comes first.
  auto added = (*p)->library->add(*signed_recipe);
  if (!added) {
    (void)(*p)->library->add(*recipe);  // the unsigned one stays rather than none
    return fail(added.error());
  }
  return recipe_summary(*added);
}

CommandResult RecipeService::make_line_key(const std::string& secret_key_file) {
  // Needs none of the station's parts, so it works even when their places cannot be found. The
  // public half is answered only once the secret half is on disk; otherwise a station could be
  // given a key that nobody can sign for.
  const LineKeyPair keys = make_line_key_pair();
  if (Status written = replace_file(path_from_text(secret_key_file), line_secret_key_file(keys)); !written) {
    return fail("save key file failed: " + written.error());
  }
  return keys.public_key;
}

CommandResult RecipeService::publish(const std::string& name, int version) {
  auto p = parts();
  if (!p) return fail(p.error());
  // Read from the library first, so a name or version that is not there fails without waiting for
  // the database.
  auto recipe = (*p)->library->get(name, version);
  if (!recipe) return fail(recipe.error());
  auto central = connect_central((*p)->places.records_settings);
  if (!central) return fail(central.error());
  if (Status published = publish_recipe(*central->db, *recipe, central->station); !published) {
    return fail(published.error());
  }
  return nullptr;
}

CommandResult RecipeService::list_published() {
  auto p = parts();
  if (!p) return fail(p.error());
  auto central = connect_central((*p)->places.records_settings);
  if (!central) return fail(central.error());
  auto listed = list_published_recipes(*central->db);
  if (!listed) return fail(listed.error());
  return *listed;
}

CommandResult RecipeService::fetch_published(const std::string& name, int version) {
  auto p = parts();
  if (!p) return fail(p.error());
  auto central = connect_central((*p)->places.records_settings);
  if (!central) return fail(central.error());
  auto recipe = fetch_published_recipe(*central->db, name, version);
  if (!recipe) return fail(recipe.error());
  if (Status product = check_product(*recipe); !product) return fail(product.error());
  // From here on the station works from its own copy: lock reads the recipe from the library and
  // does not need the database.
  auto added = (*p)->library->add(*recipe);
  if (!added) return fail(added.error());
  return recipe_summary(*added);
}

CommandResult RecipeService::mode() {
  auto p = parts();
  if (!p) return fail(p.error());
  return (*p)->lock->state(now_ms());
}

CommandResult RecipeService::lock(const std::string& name, int version, const std::optional<std::string>& password) {
  auto p = parts();
  if (!p) return fail(p.error());
  auto recipe = (*p)->library->get(name, version);
  if (!recipe) return fail(recipe.error());
  // A recipe saved on this station has not been through this check, and the installed
  // configuration may have changed since another was imported.
  if (Status product = check_product(*recipe); !product) return fail(product.error());
  if (Status locked = (*p)->lock->lock(*recipe, password); !locked) return fail(locked.error());
  return (*p)->lock->state(now_ms());
}

CommandResult RecipeService::unlock(const std::string& password) {
  auto p = parts();
  if (!p) return fail(p.error());
  // A wrong password is an answer and not a failure. The command fails only when the lock reaches
  // no verdict, so callers must look at the result member.
  auto verdict = (*p)->lock->unlock(password, now_ms());
  if (!verdict) return fail(verdict.error());
  // Every kind other than accepted and wrong is reported as locked.
  const char* result = verdict->kind == PasswordVerdict::Kind::accepted ? "accepted"
                       : verdict->kind == PasswordVerdict::Kind::wrong  ? "wrong"
                                                                        : "locked";
  return Json{{"result", result}, {"tries_left", verdict->tries_left}, {"locked_for_ms", verdict->locked_for_ms}};
}

CommandResult RecipeService::set_line_public_key(const std::string& key) {
  auto p = parts();
  if (!p) return fail(p.error());
  if (Status set = (*p)->lock->set_line_public_key(key); !set) return fail(set.error());
  return (*p)->lock->state(now_ms());
}

// The last step shared by check_start and check_run. It collects what the station has now and
// leaves the comparison to check_start_against_recipe.
Json RecipeService::guard(Parts& parts, const Json& recipe, const std::shared_ptr<Emitter>& emitter) {
  GuardInputs inputs;
  // Only a pointer is kept, so the recipe must live until the check returns; both callers hold it
  // in a local.
  inputs.recipe = &recipe;
  inputs.line_public_key = parts.lock->line_public_key();
  inputs.image_folder = path_from_text(image_path_of(recipe.value("settings", Json::object())));
  // Stays unset when the station has no tool path and also when the tool's digest cannot be had.
  if (parts.places.tool) inputs.tool_sha256 = tool_identity(*parts.places.tool).sha256;
  // Without an image there is no folder to hash, so the refusal is made here in the same form the
  // full check answers with.
  if (image_path_of(recipe.value("settings", Json::object())).empty()) {
    return {{"allowed", false},
            {"mismatches", Json::array({{{"what", "image"}, {"error", "the recipe names no image"}}})}};
  }
  ProgressEvents progress(emitter, "start");
  return check_start_against_recipe(inputs, *parts.cache, std::ref(progress));
}

CommandResult RecipeService::check_start(const std::shared_ptr<Emitter>& emitter) {
  auto p = parts();
  if (!p) return fail(p.error());
  const Json state = (*p)->lock->state(now_ms());
  // Engineer mode ends here, before a recipe is loaded or a file is hashed.
  if (state["mode"] != "operator") return Json{{"mode", "engineer"}, {"allowed", true}, {"mismatches", Json::array()}};
  const std::optional<Json> recipe = (*p)->lock->active_recipe();
  if (!recipe) {
    // Operator mode without a usable recipe refuses and does not fall back to engineer mode. The
    // lock's own error text gives the reason when there is one.
    const std::string why = state["error"].get<std::string>();
    return Json{{"mode", "operator"},
                {"allowed", false},
                {"mismatches", Json::array({{{"what", "recipe"}, {"error", why.empty() ? "no recipe" : why}}})}};
  }
  // The guard's answer is completed with mode and recipe, so callers get the same members as in
  // the other operator answers plus the recipe that was checked.
  Json verdict = guard(**p, *recipe, emitter);
  verdict["mode"] = "operator";
  verdict["recipe"] = recipe_summary(*recipe);
  if (!verdict["allowed"].get<bool>()) {
    // A refusal is logged but still returned as a successful command, since the page needs the
    // mismatches to show them.
    std::cerr << "[recipes] Start refused for recipe " << (*recipe)["name"].get<std::string>() << " v"
              << (*recipe)["version"] << ": " << mismatch_text(verdict["mismatches"]) << std::endl;
  }
  return verdict;
}

Status RecipeService::check_run(const std::vector<std::string>& tool_args, Json& run) {
  auto p = parts();
  if (!p) return fail("run refused: " + p.error());
  const Json state = (*p)->lock->state(now_ms());
  if (state["mode"] != "operator") {
    // Overwrites what the caller sent: a context claiming mode "operator" leaves here as
    // "engineer" with a null recipe.
    if (run.is_object()) {
      run["mode"] = "engineer";
      run["recipe"] = nullptr;
    }
    return {};
  }
  auto refuse = [](const std::string& why) {
    std::cerr << "[recipes] run refused in operator mode: " << why << std::endl;
    return fail("run refused in operator mode: " + why);
  };
  const std::optional<Json> recipe = (*p)->lock->active_recipe();
  if (!recipe) return refuse(state["error"].get<std::string>());
  // The cheap comparisons run first and the hashing last. The match of -i matters for the guard
  // below, which hashes the folder named in the recipe and not the one in tool_args.
  if (Status same = check_settings_flags((*recipe)["settings"], tool_args); !same) return refuse(same.error());
  const RecipePolicy policy = recipe_policy(*recipe);
  // A recipe without an argument list skips this step and is held to the settings flags alone.
  if (const auto recipe_args = recipe_tool_args(*recipe)) {
    if (Status same = check_run_args(*recipe_args, tool_args, policy.allow_port_changes); !same) {
      return refuse(same.error());
    }
  }
  // The board count comes from the arguments the tool will really get: --batch_num 4 asks for four
  // serials when the policy has them scanned.
  if (Status needs = check_run_policy(policy, run, batch_of(tool_args)); !needs) return refuse(needs.error());
  // Runs again even if check_start has just passed, because files may change between the two. No
  // emitter is given, so no progress events are sent.
  const Json verdict = guard(**p, *recipe, nullptr);
  if (!verdict["allowed"].get<bool>()) return refuse(mismatch_text(verdict["mismatches"]));
  // Filled in only after every check has passed; a refused run leaves the context as it came.
  if (run.is_object()) {
    run["mode"] = "operator";
    run["recipe"] = recipe_summary(*recipe);
  }
  return {};
}

}  // namespace quarn::records
