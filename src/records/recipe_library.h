#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn::records {

// The station's own recipes: one file per name and version in a folder of the user's data
// folder, each the recipe document as it is exported.
class RecipeLibrary {
 public:
  explicit RecipeLibrary(std::filesystem::path folder);

  // Saves `draft` (a recipe without `version` and `digest`) as the next version of its
  // name and answers it sealed.
  Result<Json> save_next_version(Json draft);
  // Adds a recipe made elsewhere (an imported file, the central database). The same name
  // and version with other content is refused; the same recipe again is not an error.
  Result<Json> add(const Json& recipe);
  // {name, version, author, created_at, digest, signed} of every readable recipe, by name,
  // newest version first.
  Json list() const;
  Result<Json> get(std::string_view name, std::int64_t version) const;
  Status remove(std::string_view name, std::int64_t version);

 private:
  std::filesystem::path file_of(std::string_view name, std::int64_t version) const;
  std::vector<Json> read_all() const;

  mutable std::mutex mutex_;
  std::filesystem::path folder_;
};

// recipes/ in the per-user data folder.
Result<std::filesystem::path> recipe_library_path();

}  // namespace quarn::records
