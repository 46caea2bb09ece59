#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/json.h"
#include "bridge/result.h"
#include "records/engineer_password.h"

namespace quarn::records {

// What the system (IT) sets, which wins over the station's own choice and cannot be
// undone from the application: an operator recipe (QUARN_OPERATOR_RECIPE names a recipe
// file, else operator-recipe.json beside the executable) and the line's public key
// (QUARN_LINE_PUBLIC_KEY).
struct SystemLock {
  std::optional<std::filesystem::path> recipe_file;
  std::optional<std::string> line_public_key;
};
SystemLock system_lock_from_environment();

// The station's mode: engineer (everything open) or operator (locked to one recipe).
// Kept by the backend in station_lock.json beside the records settings, so neither a page
// clearing its storage nor a restart unlocks the station; the engineer password is kept
// there only as its Argon2id hash, with the wrong tries that count towards the lock-out.
class StationLock {
 public:
  StationLock(std::filesystem::path file, SystemLock system);

  // {mode, recipe, from_system, has_password, line_public_key:{value, from_system},
  //  locked_for_ms, error}: `error` says why a recipe set by the system cannot be used.
  Json state(std::int64_t now_ms) const;
  // The recipe operator mode runs, when locked.
  std::optional<Json> active_recipe() const;
  std::optional<std::string> line_public_key() const;

  // Locks the station to `recipe` (checked, and verified when the line's key is set). The
  // first lock sets the engineer password; later locks keep it and pass none.
  Status lock(const Json& recipe, std::optional<std::string_view> new_password);
  // Leaves operator mode when the password is right; counts wrong tries.
  Result<PasswordVerdict> unlock(std::string_view password, std::int64_t now_ms);
  // Engineer mode only; an empty key clears it.
  Status set_line_public_key(std::string_view key);

 private:
  Status save_locked();
  Result<Json> system_recipe() const;

  mutable std::mutex mutex_;
  std::filesystem::path file_;
  SystemLock system_;
  bool operator_mode_ = false;
  std::optional<Json> recipe_;
  std::string password_hash_;
  PasswordTries tries_;
  std::string line_public_key_;
};

// station_lock.json beside the records settings.
Result<std::filesystem::path> station_lock_path();

}  // namespace quarn::records
