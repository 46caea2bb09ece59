/*
 * Checks that success or failure is part of a result's own state and is not read off its text. A
 * failure is made with fail() or failure(), tests false and gives its message through error();
 * plain values convert straight into a success.
 */
#include "bridge/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bridge/json.h"

namespace quarn {
namespace {

Result<std::string> text_or_failure(bool good) {
  if (!good) return fail("Error: not good");
  return std::string("good");
}

TEST(ResultTest, AStringValueIsNeverTakenForAnError) {
  Result<std::string> good = text_or_failure(true);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "good");
  Result<std::string> bad = text_or_failure(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Error: not good");

  Result<std::string> empty = std::string();
  EXPECT_TRUE(empty.ok()) << "an empty text is a value, not success-by-convention";
}

TEST(ResultTest, JsonAnswersFromPlainValues) {
  // A C string literal and nullptr both become Json values here; nullptr means JSON null, not a
  // missing result.
  Result<Json> text = "quarn started successfully";
  EXPECT_EQ(text.value(), Json("quarn started successfully"));
  Result<Json> none = nullptr;
  EXPECT_TRUE(none.value().is_null());
  EXPECT_TRUE(Result<Json>::success().value().is_null());
  Result<Json> failed = Result<Json>::failure("x");
  EXPECT_EQ(failed.error(), "x");
}

TEST(ResultTest, MoveOnlyValuesAndStatus) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
  // The value is moved out because a unique_ptr cannot be copied.
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 7);

  Status done;
  EXPECT_TRUE(done.ok());
  Status refused = fail("Failed to stop process: x");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to stop process: x");
}

}  // namespace
}  // namespace quarn
