/*
 * Keeps recipes in a PostgreSQL table that stations share, one row per name and version.
 * Publishing and listing create the table first if needed. Publishing validates the recipe,
 * inserts it without overwriting, then reads the digest back to learn whose recipe holds the key.
 * Fetching parses the stored document again, so a row that parse_recipe refuses comes back as an
 * error.
 */
#include "records/central_recipes.h"

#include "records/recipe.h"

namespace quarn::records {

Status ensure_recipes_table(platform::OdbcConnection& db) {
  return db.execute(
      "CREATE TABLE IF NOT EXISTS recipes ("
      "name text NOT NULL, version integer NOT NULL, digest text NOT NULL, document text NOT NULL, "
      "signed boolean NOT NULL, station text NOT NULL, published_at timestamptz NOT NULL DEFAULT now(), "
      "PRIMARY KEY (name, version))");
}

Status publish_recipe(platform::OdbcConnection& db, const Json& recipe, std::string_view station) {
  // The check has to come first: the lines below index the recipe's members directly and convert
  // them without handling a missing one.
  if (Status valid = check_recipe(recipe); !valid) return valid;
  if (Status table = ensure_recipes_table(db); !table) return table;
  const std::string name = recipe["name"];
  const std::string version = std::to_string(recipe["version"].get<std::int64_t>());
  // On a conflict the existing row stays as it is, with its first station and published_at. The
  // insert succeeds in that case too, so its status alone can't tell a new row from an old one.
  if (Status inserted = db.execute(
          "INSERT INTO recipes (name, version, digest, document, signed, station) VALUES (?, CAST(? AS integer), ?, ?, "
          "CAST(? AS boolean), ?) ON CONFLICT (name, version) DO NOTHING",
          {name, version, recipe["digest"].get<std::string>(), recipe.dump(), recipe.contains("signature") ? "true" : "false",
           std::string(station)});
      !inserted) {
    return inserted;
  }
  auto stored = db.query("SELECT digest FROM recipes WHERE name = ? AND version = CAST(? AS integer)", {name, version});
  if (!stored) return fail(stored.error());
  // Settles both a repeated publish and two stations racing for one key. If version 3 is stored
  // with digest A, publishing A again succeeds and publishing B is refused.
  if (stored->empty() || !stored->front()[0] || *stored->front()[0] != recipe["digest"]) {
    return fail("another recipe " + name + " version " + version + " is already published to the line");
  }
  return {};
}

Result<Json> list_published_recipes(platform::OdbcConnection& db) {
  if (Status table = ensure_recipes_table(db); !table) return fail(table.error());
  auto rows = db.query(
      "SELECT name, version, digest, signed, station, "
      "to_char(published_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
      "FROM recipes ORDER BY name, version DESC");
  if (!rows) return fail(rows.error());
  Json out = Json::array();
  for (const platform::SqlRow& row : *rows) {
    out.push_back({{"name", row[0].value_or("")},
                   {"version", std::stoll(row[1].value_or("0"))},
                   {"digest", row[2].value_or("")},
                   {"signed", row[3].value_or("") == "1" || row[3].value_or("") == "t" || row[3].value_or("") == "true"},
                   {"station", row[4].value_or("")},
                   {"published_at", row[5].value_or("")}});
  }
  return out;
}

Result<Json> fetch_published_recipe(platform::OdbcConnection& db, std::string_view name, std::int64_t version) {
  auto rows = db.query("SELECT document FROM recipes WHERE name = ? AND version = CAST(? AS integer)",
                       {std::string(name), std::to_string(version)});
  if (!rows) return fail(rows.error());
  if (rows->empty() || !rows->front()[0]) {
    return fail("no recipe " + std::string(name) + " version " + std::to_string(version) + " is published");
  }
  auto recipe = parse_recipe(*rows->front()[0]);
  if (!recipe) return fail("the published recipe is refused: " + recipe.error());
  return recipe;
}

}  // namespace quarn::records
