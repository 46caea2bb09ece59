/*
 * Decides whether the station runs in engineer or operator mode and keeps that choice in a JSON
 * file. What the system sets is looked at first in every query and blocks the matching changes;
 * otherwise the fields read from the file at construction apply, guarded by one mutex. Changes are
 * made in memory, saved whole, and taken back in memory if locking, unlocking or setting the key
 * cannot be saved.
 */
#include "records/station_lock.h"

#include <system_error>

#include "base/app_identity.h"
#include "platform/paths.h"
#include "records/recipe.h"
#include "records/recipe_signature.h"
#include "records/records_settings.h"
#include "text/replace_file.h"
#include "text/strict_json.h"
#include "text/text_file.h"

namespace quarn::records {
namespace fs = std::filesystem;

SystemLock system_lock_from_environment() {
  SystemLock system;
  // A file named by the environment is taken without looking whether it exists, so a wrong path
  // still means operator mode, with an error in `state`. The file beside the executable counts
  // only when it is there.
  if (auto file = environment_value("QUARN_OPERATOR_RECIPE")) {
    system.recipe_file = path_from_text(*file);
  } else if (auto executable = platform::executable_path()) {
    const fs::path beside = executable->parent_path() / "operator-recipe.json";
    if (path_exists(beside)) system.recipe_file = beside;
  }
  if (auto key = environment_value("QUARN_LINE_PUBLIC_KEY")) system.line_public_key = *key;
  return system;
}

Result<fs::path> station_lock_path() {
  const std::optional<fs::path> root = platform::user_config_root();
  if (!root) return fail("failed to get config dir");
  return *root / kAppIdentifier / "station_lock.json";
}

StationLock::StationLock(fs::path file, SystemLock system) : file_(std::move(file)), system_(std::move(system)) {
  if (!path_exists(file_)) return;
  auto text = read_utf8_file(file_);
  if (!text) return;
  auto saved = parse_strict_json(*text);
  if (!saved || !saved->is_object()) return;
  const Json& s = *saved;
  // Each field is checked for its type on its own, so one with the wrong type keeps its default
  // and does not discard the others.
  if (s.contains("password_hash") && s["password_hash"].is_string()) password_hash_ = s["password_hash"];
  if (s.contains("wrong_tries") && s["wrong_tries"].is_number_integer()) tries_.wrong = s["wrong_tries"];
  if (s.contains("locked_until_ms") && s["locked_until_ms"].is_number_integer()) {
    tries_.locked_until_ms = s["locked_until_ms"];
  }
  if (s.contains("line_public_key") && s["line_public_key"].is_string()) line_public_key_ = s["line_public_key"];
  // A stored recipe that no longer checks (edited by hand) keeps the station locked, with
  // nothing it will run: operator mode never falls open.
  if (s.value("mode", "") == "operator") {
    operator_mode_ = true;
    if (s.contains("recipe")) recipe_ = s["recipe"];
  }
}

// Reads and parses the file again at each call, so a changed recipe file takes effect without a
// restart. Call it only when `system_.recipe_file` is set.
Result<Json> StationLock::system_recipe() const {
  auto text = read_utf8_file(*system_.recipe_file);
  if (!text) return fail("the recipe set by the system cannot be read: " + text.error());
  auto recipe = parse_recipe(*text);
  if (!recipe) return fail("the recipe set by the system is refused: " + recipe.error());
  return recipe;
}

// Takes `mutex_`, which is not recursive: a method that needs the key must call this before it
// locks.
std::optional<std::string> StationLock::line_public_key() const {
  std::lock_guard lock(mutex_);
  if (system_.line_public_key) return system_.line_public_key;
  if (!line_public_key_.empty()) return line_public_key_;
  return std::nullopt;
}

// Answers nothing both in engineer mode and when the station is locked to a recipe that cannot be
// used; `state` tells the two apart.
std::optional<Json> StationLock::active_recipe() const {
  if (system_.recipe_file) {
    auto recipe = system_recipe();
    if (recipe) return std::move(*recipe);
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  if (!operator_mode_ || !recipe_ || !check_recipe(*recipe_)) return std::nullopt;
  return recipe_;
}

Json StationLock::state(std::int64_t now_ms) const {
  const std::optional<std::string> key = line_public_key();
  Json state = {
      {"mode", "engineer"},
      {"recipe", nullptr},
      {"from_system", false},
      {"has_password", false},
      {"line_public_key", {{"value", key.value_or("")}, {"from_system", system_.line_public_key.has_value()}}},
      {"locked_for_ms", 0},
      {"error", ""}};
  if (system_.recipe_file) {
    state["mode"] = "operator";
    state["from_system"] = true;
    auto recipe = system_recipe();
    if (recipe) {
      state["recipe"] = std::move(*recipe);
    } else {
      state["error"] = recipe.error();
    }
    // With a system recipe the station's own password and lock-out are not reported:
    // `has_password` stays false and `locked_for_ms` stays 0.
    return state;
  }
  std::lock_guard lock(mutex_);
  state["has_password"] = !password_hash_.empty();
  // The time left, not the end: locked until 5000 at 2000 gives 3000, and at 6000 gives 0.
  state["locked_for_ms"] = tries_.locked_until_ms > now_ms ? tries_.locked_until_ms - now_ms : 0;
  if (operator_mode_) {
    state["mode"] = "operator";
    if (recipe_) {
      if (Status valid = check_recipe(*recipe_); valid) {
        state["recipe"] = *recipe_;
      } else {
        state["error"] = "the locked recipe is damaged: " + valid.error();
      }
    } else {
      state["error"] = "the locked recipe is missing";
    }
  }
  return state;
}

Status StationLock::lock(const Json& recipe, std::optional<std::string_view> new_password) {
  if (system_.recipe_file) return fail("Set by the system");
  if (Status valid = check_recipe(recipe); !valid) return valid;
  if (auto key = line_public_key()) {
    if (Status verified = verify_recipe_signature(recipe, *key); !verified) return verified;
  }
  std::lock_guard lock(mutex_);
  if (operator_mode_) return fail("the station is already locked");
  // A password set by an earlier lock survives unlocking, so `new_password` is used, and required,
  // only while no hash is stored.
  std::string hash = password_hash_;
  if (hash.empty()) {
    if (!new_password || new_password->empty()) return fail("set the engineer password to lock the station");
    auto hashed = hash_engineer_password(*new_password);
    if (!hashed) return fail(hashed.error());
    hash = std::move(*hashed);
  }
  // Kept so that a failed save leaves memory as the file still has it: a station that reported an
  // error is not locked until the next restart.
  const auto previous = std::make_tuple(operator_mode_, recipe_, password_hash_);
  operator_mode_ = true;
  recipe_ = recipe;
  password_hash_ = std::move(hash);
  if (Status saved = save_locked(); !saved) {
    std::tie(operator_mode_, recipe_, password_hash_) = previous;
    return fail("the station could not be locked: " + saved.error());
  }
  return {};
}

Result<PasswordVerdict> StationLock::unlock(std::string_view password, std::int64_t now_ms) {
  if (system_.recipe_file) return fail("Set by the system");
  std::lock_guard lock(mutex_);
  if (!operator_mode_) return fail("the station is not locked");
  const PasswordVerdict verdict = try_engineer_password(tries_, password_hash_, password, now_ms);
  if (verdict.kind != PasswordVerdict::Kind::accepted) {
    (void)save_locked();  // the wrong tries count across a restart; the lock holds either way
    return verdict;
  }
  // Moving out of an optional leaves it engaged, hence the reset below. The moved recipe is put
  // back if the save fails, and the station then stays locked.
  std::optional<Json> recipe = std::move(recipe_);
  operator_mode_ = false;
  recipe_.reset();
  if (Status saved = save_locked(); !saved) {
    operator_mode_ = true;
    recipe_ = std::move(recipe);
    return fail("the station could not be unlocked: " + saved.error());
  }
  return verdict;
}

// Checks the key before taking the mutex, and the mode after it, so that no lock can slip in
// between the check of the mode and the change.
Status StationLock::set_line_public_key(std::string_view key) {
  if (system_.line_public_key) return fail("Set by the system");
  std::string parsed;
  if (!key.empty()) {
    auto valid = parse_line_public_key(key);
    if (!valid) return fail(valid.error());
    parsed = std::move(*valid);
  }
  std::lock_guard lock(mutex_);
  if (operator_mode_ || system_.recipe_file) return fail("the station is locked");
  // After the swap `parsed` holds the old key, so swapping again undoes the change.
  std::swap(line_public_key_, parsed);
  if (Status saved = save_locked(); !saved) {
    std::swap(line_public_key_, parsed);
    return saved;
  }
  return {};
}

// The caller holds `mutex_`. Writes every field each time, so the password hash and wrong tries
// are kept in engineer mode too.
Status StationLock::save_locked() {
  Json saved = {{"mode", operator_mode_ ? "operator" : "engineer"},
                {"recipe", recipe_ ? *recipe_ : Json()},
                {"password_hash", password_hash_},
                {"wrong_tries", tries_.wrong},
                {"locked_until_ms", tries_.locked_until_ms},
                {"line_public_key", line_public_key_}};
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  if (ec) return fail(ec.message());
  return replace_file(file_, saved.dump(2) + "\n");
}

}  // namespace quarn::records
