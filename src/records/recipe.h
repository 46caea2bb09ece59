#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn::records {

// A recipe is a station's burn set-up frozen into one JSON document:
//   format, format_version, name, version, author, created_at, app_version,
//   settings (the interface's burn settings record), policy (what an operator may do, and
//   what a run in operator mode needs: see RecipePolicy), optionally tool_args (the tool's
//   argument list the page built from those settings), image {digest, file_count,
//   total_bytes, manifest: [[path, size, sha256], ...]}, tool {sha256}, digest, and
//   optionally signature.
// `digest` is the SHA-256 of the canonical form of every other member (signature excluded).
inline constexpr std::string_view kRecipeFormat = "quarn-gui recipe";
inline constexpr std::int64_t kRecipeFormatVersion = 1;
// Bounds on an imported file: a manifest of many thousand files fits easily.
inline constexpr std::size_t kMaxRecipeBytes = 8 * 1024 * 1024;
inline constexpr int kMaxRecipeDepth = 16;

// The canonical form the digest and the signature are computed over:
//   - objects: members sorted by the bytes of their UTF-8 names, no white space anywhere;
//   - strings: UTF-8 as it is, with only `"`, `\` and the control characters below U+0020
//     escaped (\b \f \n \r \t, the others as \u00xx in lower-case hexadecimal);
//   - numbers: integers only, in decimal without a plus sign or leading zeros;
//   - true, false and null as themselves;
//   - the top level's `digest` and `signature` members left out.
// Fails on a floating-point number or text that is not valid UTF-8.
Result<std::string> recipe_canonical_form(const Json& recipe);
// SHA-256 of the canonical form, in lower-case hexadecimal.
Result<std::string> recipe_content_digest(const Json& recipe);

// The recipe with its `digest` member set (replaced) from its content; `signature` removed,
// since a signature over older content no longer holds.
Result<Json> seal_recipe(Json recipe);

// Reads a recipe file's text: strict JSON within the bounds above, the format and its
// version, every required member with its type, and a digest that matches the content.
Result<Json> parse_recipe(std::string_view text);
// The same checks on a value already read (what the interface passes, or a database row).
Status check_recipe(const Json& recipe);
// A recipe whose product the installed configuration does not have is refused.
Status check_recipe_product(const Json& recipe, const std::set<std::string>& products);

// The `policy` members, each a boolean, absent meaning false. A member this application
// does not know refuses the recipe: a requirement it cannot keep is not to be dropped.
struct RecipePolicy {
  bool allow_port_changes = false;  // the boards' ports and network addresses are the station's
  bool require_work_order = false;  // no run without a work order
  bool scan_serials = false;        // every board's serial is asked for before each run
  bool hands_free = false;          // a run starts by itself once every board is connected
};
// The policy of a checked recipe.
RecipePolicy recipe_policy(const Json& recipe);
// The tool arguments a recipe was saved with; nothing for a recipe made before it kept them.
std::optional<std::vector<std::string>> recipe_tool_args(const Json& recipe);

// One field that differs between two recipes, by its path ("settings.boards[2].port").
struct RecipeDifference {
  std::string path;
  Json before;  // null when absent
  Json after;
};
// Field by field, in the first recipe's order with the second's new members after;
// `digest` and `signature` are left out (they differ whenever anything else does).
std::vector<RecipeDifference> compare_recipes(const Json& before, const Json& after);

// The first 12 hexadecimal digits of a digest, as screens show it.
std::string short_digest(std::string_view digest);

}  // namespace quarn::records
