// Recipes published to the line, against a real PostgreSQL server through the real driver.
#include <gtest/gtest.h>

#include "records/central_recipes.h"
#include "records/recipe.h"
#include "records/sha256.h"
#include "support/postgres_server.h"

namespace quarn::records {
namespace {

using testing::PostgresServer;

// Every field is fixed or comes from the arguments, so two calls with the same arguments give
// equal recipes and the tests can build the expected one afresh. Another `product` gives different
// content under the same name and version. The note holds quotes and an SQL statement, which must
// be stored as plain text.
Json recipe(const std::string& name, std::int64_t version, const std::string& product = "K2") {
  return *seal_recipe({{"format", "quarn-gui recipe"},
                       {"format_version", 1},
                       {"name", name},
                       {"version", version},
                       {"author", "Li Wei"},
                       {"created_at", "2027-01-04T23:30:00.000+08:00"},
                       {"app_version", "1.2.0"},
                       {"settings", {{"productType", product}, {"note", "引号 \" and '; DROP TABLE recipes; --"}}},
                       {"policy", Json::object()},
                       {"image", {{"digest", sha256_hex("")}, {"file_count", 0}, {"total_bytes", 0}, {"manifest", Json::array()}}},
                       {"tool", {{"sha256", sha256_hex("tool")}}}});
}

TEST(CentralRecipes, APublishedRecipeComesBackToAnotherStationUnchanged) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  // Two separate connections play the two stations, so what B reads must have come through the
  // server.
  auto station_a = platform::OdbcConnection::open(server.connection(), std::nullopt, 10);
  auto station_b = platform::OdbcConnection::open(server.connection(), std::nullopt, 10);
  ASSERT_TRUE(station_a && station_b);

  ASSERT_TRUE(publish_recipe(**station_a, recipe("K2 main", 1), "station-a"));
  ASSERT_TRUE(publish_recipe(**station_a, recipe("K2 main", 2), "station-a"));
  EXPECT_TRUE(publish_recipe(**station_a, recipe("K2 main", 2), "station-a"));  // the same again
  // Same name and version, but other settings: a published version cannot be replaced, not even by
  // another station.
  EXPECT_EQ(publish_recipe(**station_b, recipe("K2 main", 2, "TVLM300"), "station-b").error(),
            "another recipe K2 main version 2 is already published to the line");

  auto listed = list_published_recipes(**station_b);
  ASSERT_TRUE(listed) << listed.error();
  // Three publishes succeeded, but the repeated one added no row.
  ASSERT_EQ(listed->size(), 2u);
  // The higher version comes first in the list.
  EXPECT_EQ((*listed)[0]["version"], 2);
  EXPECT_EQ((*listed)[0]["station"], "station-a");
  EXPECT_EQ((*listed)[0]["signed"], false);

  auto fetched = fetch_published_recipe(**station_b, "K2 main", 2);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ((*fetched)["digest"], recipe("K2 main", 2)["digest"]);
  EXPECT_EQ(*fetched, recipe("K2 main", 2));
  EXPECT_EQ(fetch_published_recipe(**station_b, "K2 main", 9).error(), "no recipe K2 main version 9 is published");
}

TEST(CentralRecipes, ARowChangedOnTheServerIsRefusedWhenRead) {
  PostgresServer server;
  ASSERT_TRUE(server.running()) << server.notes();
  auto db = platform::OdbcConnection::open(server.connection(), std::nullopt, 10);
  ASSERT_TRUE(db);
  ASSERT_TRUE(publish_recipe(**db, recipe("K2", 1), "station-a"));
  // Changes the stored text without going through publish_recipe. The quoted K2 is both the name
  // and the product type here, so both change while the stored digest stays. If the replacement
  // matched nothing, the fetch would succeed and the test would fail.
  server.sql("UPDATE recipes SET document = replace(document, '\"K2\"', '\"TVLM300\"')");
  auto fetched = fetch_published_recipe(**db, "K2", 1);
  ASSERT_FALSE(fetched);
  // Only part of the message is compared, so text around it may change.
  EXPECT_NE(fetched.error().find("the recipe's digest does not match its content"), std::string::npos) << fetched.error();
}

}  // namespace
}  // namespace quarn::records
