/*
 * Connects the interface's recipe commands to `RecipeService`. Each registration ties a command
 * name to the shape of its result, its declared arguments and a handler that passes them on to the
 * service. Importing is the exception, as the file is measured and read here before the service
 * gets its text. Handlers return the service's result as it is, so the rules about recipes, keys
 * and station mode are not decided here.
 */
#include "records/recipe_commands.h"

#include <system_error>

#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "records/recipe.h"
#include "records/recipe_service.h"
#include "text/text_file.h"

namespace quarn {

namespace {

// The recipes' shapes, declared by the interface in recipes/api.ts.
using RecipeJson = Shape<"Recipe", "recipes/api">;
using RecipeSettingsJson = Shape<"RecipeSettings", "recipes/api">;
using RecipePolicyJson = Shape<"RecipePolicy", "recipes/api">;
using RecipeEntryJson = Shape<"RecipeEntry", "recipes/api">;
using RecipeSummaryJson = Shape<"RecipeSummary", "recipes/api">;
using RecipeDifferenceJson = Shape<"RecipeDifference", "recipes/api">;
using PublishedRecipeJson = Shape<"PublishedRecipe", "recipes/api">;
using StationModeJson = Shape<"StationMode", "recipes/api">;
using UnlockVerdictJson = Shape<"UnlockVerdict", "recipes/api">;
using GuardVerdictJson = Shape<"GuardVerdict", "recipes/api">;
using GuardProgressJson = Shape<"GuardProgress", "recipes/api">;

// Fits in an `int`, whose 32-bit maximum is 2,147,483,647, so the handlers can take a version as a
// plain `int`.
constexpr int kMaxVersion = 1'000'000'000;

// Shared by every command that names a recipe version, so that one limit holds for them all.
auto version(std::string_view name) { return number(name, 0, 0, kMaxVersion); }

// A recipe file is read only within the bounds its parser keeps.
CommandResult import_file(records::RecipeService& recipes, const std::string& path) {
  // With an error code, a missing or unreadable path comes back as a failed command instead of an
  // exception.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path_from_text(path), ec);
  if (ec) return fail("read recipe failed: " + ec.message());
  // Tested before the read so that an oversized file is never loaded into memory. A file of
  // exactly 8,388,608 bytes still passes.
  if (size > records::kMaxRecipeBytes) return fail("the file is too large to be a recipe");
  auto text = read_utf8_file(path_from_text(path));
  if (!text) return fail("read recipe failed: " + text.error());
  return recipes.import_text(*text);
}

}  // namespace

// Every handler keeps a copy of the raw pointer `r`, so the service must outlive the last command
// the dispatcher can run. Nothing here owns it.
void register_recipe_commands(Dispatcher& dispatcher, records::RecipeService& recipes) {
  auto* r = &recipes;
  dispatcher.declare_event(event<GuardProgressJson>(records::kRecipeGuardEvent));

  // Declared arguments reach the handler by position, after the context. `name` and `author` are
  // both strings, so swapping them in only one of the two lists would still compile and would save
  // them the wrong way round.
  dispatcher.add(task<RecipeJson>(
      "save_recipe",
      args(json<RecipeSettingsJson>("settings"), texts("toolArgs"), text("name"), text("author"),
           json<RecipePolicyJson>("policy")),
      [r](CommandContext& ctx, const Json& settings, const std::vector<std::string>& tool_args,
          const std::string& name, const std::string& author, const Json& policy) {
        return r->save(settings, tool_args, name, author, policy, ctx.emitter);
      }));
  dispatcher.add(task<ListOf<RecipeEntryJson>>("list_recipes", [r] { return r->list(); }));
  dispatcher.add(task<RecipeJson>("get_recipe", args(text("name"), version("version")),
                                  [r](const std::string& name, int v) { return r->get(name, v); }));
  // Both name and version pairs have the same types; position alone tells the first recipe from
  // the other.
  dispatcher.add(task<ListOf<RecipeDifferenceJson>>(
      "compare_recipes", args(text("name"), version("version"), text("otherName"), version("otherVersion")),
      [r](const std::string& name, int v, const std::string& other, int other_v) {
        return r->compare(name, v, other, other_v);
      }));
  // A null result type marks a command that has only success or failure to report.
  dispatcher.add(task<std::nullptr_t>(
      "export_recipe", args(text("name"), version("version"), text("path")),
      [r](const std::string& name, int v, const std::string& path) { return r->export_to(name, v, path); }));
  // Goes through `import_file` because the service's `import_text` takes the text of a recipe, not
  // a path.
  dispatcher.add(task<RecipeSummaryJson>("import_recipe", args(text("path")),
                                         [r](const std::string& path) { return import_file(*r, path); }));
  dispatcher.add(task<std::nullptr_t>("delete_recipe", args(text("name"), version("version")),
                                      [r](const std::string& name, int v) { return r->remove(name, v); }));
  // Hands on the `keyFile` argument as it came; this handler does not open the file.
  dispatcher.add(task<RecipeSummaryJson>(
      "sign_recipe", args(text("name"), version("version"), text("keyFile")),
      [r](const std::string& name, int v, const std::string& key_file) { return r->sign(name, v, key_file); }));
  dispatcher.add(task<std::string>("make_line_key", args(text("keyFile")),
                                   [r](const std::string& key_file) { return r->make_line_key(key_file); }));

  dispatcher.add(task<std::nullptr_t>("publish_recipe", args(text("name"), version("version")),
                                      [r](const std::string& name, int v) { return r->publish(name, v); }));
  dispatcher.add(task<ListOf<PublishedRecipeJson>>("list_published_recipes", [r] { return r->list_published(); }));
  dispatcher.add(task<RecipeSummaryJson>("fetch_published_recipe", args(text("name"), version("version")),
                                         [r](const std::string& name, int v) { return r->fetch_published(name, v); }));

  // Reading the mode, locking the station and setting the line's public key all answer with the
  // same shape, so the interface can show the new state from the reply without asking again.
  dispatcher.add(task<StationModeJson>("get_station_mode", [r] { return r->mode(); }));
  // A password left out reaches `lock` as an empty optional, which is distinct from an empty
  // string.
  dispatcher.add(task<StationModeJson>(
      "lock_station", args(text("name"), version("version"), optional_text("password")),
      [r](const std::string& name, int v, const std::optional<std::string>& password) {
        return r->lock(name, v, password);
      }));
  dispatcher.add(task<UnlockVerdictJson>("unlock_station", args(text("password")),
                                         [r](const std::string& password) { return r->unlock(password); }));
  dispatcher.add(task<StationModeJson>("set_line_public_key", args(text("key")),
                                       [r](const std::string& key) { return r->set_line_public_key(key); }));
  // Takes nothing from the interface: what is checked comes from the service, so a caller cannot
  // choose the recipe or the folder to compare.
  dispatcher.add(task<GuardVerdictJson>("check_recipe_guard",
                                        [r](CommandContext& ctx) { return r->check_start(ctx.emitter); }));
}

}  // namespace quarn
