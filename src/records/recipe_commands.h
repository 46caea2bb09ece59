#pragma once

namespace quarn {

class Dispatcher;

namespace records {
class RecipeService;
}  // namespace records

// The recipe commands and the `recipe_guard` event, answered by `recipes`.
void register_recipe_commands(Dispatcher& dispatcher, records::RecipeService& recipes);

}  // namespace quarn
