#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/json.h"
#include "bridge/result.h"
#include "platform/odbc.h"

namespace quarn::records {

// Recipes published to the line: the central `recipes` table beside `burn_records`,
// created when absent. A name and version is published once; the document is stored as the
// station exported it and checked again (digest, format) whenever a station reads it.
Status ensure_recipes_table(platform::OdbcConnection& db);
// Publishes `recipe` from `station`. The same recipe again is not an error; another one
// under a published name and version is refused.
Status publish_recipe(platform::OdbcConnection& db, const Json& recipe, std::string_view station);
// [{name, version, digest, signed, station, published_at}], by name, newest version first.
Result<Json> list_published_recipes(platform::OdbcConnection& db);
Result<Json> fetch_published_recipe(platform::OdbcConnection& db, std::string_view name, std::int64_t version);

}  // namespace quarn::records
