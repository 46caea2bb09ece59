/*
 * Checks what parse_strict_json accepts, how it words a refusal and which position it names. The
 * tests flatten each result into one string through outcome, so a parsed value and an error can be
 * compared in the same way. They also cover a caller's callback that can refuse input during the
 * parse, and text_position, which turns a byte offset into a line and column.
 */
#include "text/strict_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_match.h"

namespace quarn {
namespace {

// nested(2) gives "[[1]]", so the first bracket beyond a limit of n levels stands at column n + 1.
std::string nested(int depth, const std::string& inner = "1") {
  return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The value written back compactly, or "error: " + the error text.
std::string outcome(const Result<Json>& parsed) { return parsed ? parsed->dump() : "error: " + parsed.error(); }

TEST(StrictJson, ValuesAndFaults) {
  struct Case {
    const char* title;
    std::string text;
    std::string expected;  // exact, or a prefix when it ends with '*'
  };
  // The depth columns follow from the input. Each {"a": piece is five bytes, so the 513th brace is
  // at 512 * 5 + 1 = 2561. Those objects are left unclosed, as the depth refusal must come before
  // the end of input is reached. In "[tru" the literal breaks at byte 5, long before level 513, so
  // the syntax error wins. The cut character's first byte, C6, must be quoted as U+FFFD, because
  // an error text that held it raw would not be UTF-8.
  const std::vector<Case> cases = {
      {"member order kept", R"({"b":1,"a":[true,null]})", R"({"b":1,"a":[true,null]})"},
      {"a repeated key keeps its first place and its last value", R"({"k":1,"x":2,"k":3})", R"({"k":3,"x":2})"},
      {"white space around", " \n\t\"s\"\r\n", R"("s")"},
      {"empty", "",
       "error: parse error at line 1, column 1: syntax error while parsing value - unexpected end of input*"},
      {"trailing comma", "{\"a\":1,}", "error: parse error at line 1, column 8: *"},
      {"comment", "// x\n{}", "error: parse error at line 1, column 1: *"},
      {"two values", "{} {}", "error: parse error at line 1, column 4: *"},
      {"position on a later line", "{\"products\":\n[1,]}", "error: parse error at line 2, column 4: *"},
      {"byte-order mark", "\xEF\xBB\xBF{}",
       "error: parse error at line 1, column 1: syntax error while parsing value - unexpected byte-order mark; "
       "expected '[', '{', or a literal"},
      {"number out of range", "1e400", "error: number overflow parsing '1e400'"},
      {"as deep as allowed", nested(kMaxJsonDepth), nested(kMaxJsonDepth)},
      {"one level deeper", nested(kMaxJsonDepth + 1), "error: nesting deeper than 512 levels at line 1, column 513"},
      {"objects count as levels", repeated("{\"a\":", 600),
       "error: nesting deeper than 512 levels at line 1, column 2561"},
      {"brackets inside strings do not count", "[\"" + std::string(1000, '[') + "\"]",
       "[\"" + std::string(1000, '[') + "\"]"},
      {"a syntax error before the bound is that error", "[tru" + nested(600),
       "error: parse error at line 1, column 5: *"},
      {"the bytes quoted from a cut character stay UTF-8", "[1\xC6\xA3]",
       "error: parse error at line 1, column 3: syntax error while parsing array - invalid literal; last read: "
       "'1\xEF\xBF\xBD'; expected ']'"},
      {"hostile depth", nested(200000), "error: nesting deeper than 512 levels at line 1, column 513"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_TRUE(testing::matches_text(outcome(parse_strict_json(c.text)), c.expected));
  }
}

TEST(StrictJson, AWatchRefusesWithItsOwnTextAndPosition) {
  auto no_arrays = [](int, Json::parse_event_t event, const Json&, const JsonPosition& position) -> Status {
    if (event == Json::parse_event_t::array_start) return fail("no arrays at " + position.here());
    return {};
  };
  EXPECT_EQ(outcome(parse_strict_json("{\"a\":\n  [1]}", no_arrays)), "error: no arrays at line 2, column 3");
  EXPECT_EQ(outcome(parse_strict_json("{\"a\":1}", no_arrays)), R"({"a":1})");
  // Faults are met in text order: the outermost array is refused before any depth counts.
  EXPECT_EQ(outcome(parse_strict_json(nested(600), no_arrays)), "error: no arrays at line 1, column 1");
}

// Offsets count from 0, lines and columns from 1. In "ab\ncd" offset 4 is the d, second on its
// line. The three-byte character moves the column by three, and an offset past the end is taken as
// the end.
TEST(TextPosition, CountsLinesAndByteColumns) {
  EXPECT_EQ(text_position("abc", 0), "line 1, column 1");
  EXPECT_EQ(text_position("ab\ncd", 4), "line 2, column 2");
  EXPECT_EQ(text_position("\xe4\xb8\xad"
                          "x",
                          3),
            "line 1, column 4");
  EXPECT_EQ(text_position("ab", 99), "line 1, column 3");
}

}  // namespace
}  // namespace quarn
