#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quarn::testing {

// `actual` equals `expected`, or begins with it when `expected` ends with '*' (for texts
// whose tail is the JSON library's own wording).
inline ::testing::AssertionResult matches_text(const std::string& actual, const std::string& expected) {
  const bool prefix = expected.ends_with('*');
  const std::string wanted = prefix ? expected.substr(0, expected.size() - 1) : expected;
  if (prefix ? actual.starts_with(wanted) : actual == wanted) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << actual << "\" does not match \"" << expected << "\"";
}

}  // namespace quarn::testing
