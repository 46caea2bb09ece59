#pragma once

namespace quarn {

class Dispatcher;

namespace records {
class ImageIdentities;
class RecipeService;
class RecordsService;
}  // namespace records

// The records commands, answered by the application's `service`, `identities` and `recipes`.
void register_records_commands(Dispatcher& dispatcher, records::RecordsService& service,
                               records::ImageIdentities& identities, records::RecipeService& recipes);
// The yield's: the station's counts, the serial checks, the line (records/yield_commands.cpp).
void register_yield_commands(Dispatcher& dispatcher, records::RecordsService& service);

}  // namespace quarn
