#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/decoding.h"
#include "text/replacement_character.h"
#include "text/unicode_space.h"

namespace quarn {
namespace {

// The strict check and the lossy decoder read UTF-8 the same way: the fault the check
// names is the part the decoder replaces.
TEST(Utf8, CheckAndLossyDecodingAgree) {
  struct Case {
    std::string bytes;
    std::string fault;  // "" when valid
    std::string decoded;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"plain ascii\r\n", "", "plain ascii\r\n"},
      {"\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e \xf4\x8f\xbf\xbf", "",
       "\xc3\xa9 \xe2\x82\xac \xf0\x9d\x84\x9e \xf4\x8f\xbf\xbf"},
      {"abc\xff", "invalid utf-8 sequence of 1 bytes from index 3", "abc" + R},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0", R},
      {"\xc0\x80", "invalid utf-8 sequence of 1 bytes from index 0", R + R},                  // overlong NUL
      {"\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0", R + R + R},          // overlong
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0", R + R + R},          // surrogate
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0", R + R + R + R},  // above U+10FFFF
      {"\xf5\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0", R + R + R + R},
      {"a\xe2\x82x", "invalid utf-8 sequence of 2 bytes from index 1", "a" + R + "x"},
      {"ab\xf0\x9f\x98x", "invalid utf-8 sequence of 3 bytes from index 2", "ab" + R + "x"},
      {"ok\xe2\x82", "incomplete utf-8 byte sequence from index 2", "ok" + R},
      {"\xf0", "incomplete utf-8 byte sequence from index 0", R},
      {"\xc3(", "invalid utf-8 sequence of 1 bytes from index 0", R + "("},
      {"\xe0\x80"
       "a\xc3",
       "invalid utf-8 sequence of 1 bytes from index 0", R + R + "a" + R},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Status checked = check_utf8(c.bytes);
    EXPECT_EQ(checked.ok() ? "" : checked.error(), c.fault);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.fault.empty());
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.decoded);
  }
}

// ASCII is skipped eight bytes at a time: a fault is found and named at every offset
// from a word's start, after runs of every length.
TEST(Utf8, FaultsAreFoundAtEveryOffsetAfterLongAsciiRuns) {
  for (std::size_t run = 0; run < 24; ++run) {
    const std::string ascii(run, 'a');
    SCOPED_TRACE(run);
    EXPECT_TRUE(check_utf8(ascii).ok());
    EXPECT_TRUE(check_utf8(ascii + "\xc3\xa9" + ascii).ok());
    EXPECT_EQ(check_utf8(ascii + "\xff" + ascii).error(),
              "invalid utf-8 sequence of 1 bytes from index " + std::to_string(run));
    EXPECT_EQ(check_utf8(ascii + "\xc3\xa9" + ascii + "\xe2\x82").error(),
              "incomplete utf-8 byte sequence from index " + std::to_string(2 * run + 2));
  }
}

TEST(Utf8, CutPositionKeepsACharacterWhole) {
  struct Case {
    std::string bytes;
    std::size_t limit;
    std::size_t cut;
  };
  const std::string euro = "\xe2\x82\xac";  // three bytes
  const std::vector<Case> cases = {
      {"abcdef", 4, 4},
      {"abc", 10, 10},            // nothing to cut
      {"ab" + euro + "x", 3, 2},  // inside the euro sign: before it
      {"ab" + euro + "x", 4, 2},
      {"ab" + euro + "x", 5, 5},  // just after it
      {"ab\xe2\x82", 4, 2},       // the text ends inside a character: its rest may follow
      {"ab" + euro, 5, 5},        // the text ends with a whole character
      {euro + "x", 2, 2},         // keeping it whole would leave nothing
      {"a\xf0\x9f\x98\x80"
       "b",
       4, 1},                          // four-byte character
      {"abcd\x80\x80\x80\x80", 6, 6},  // stray continuation bytes: no character to keep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes) + " at " + std::to_string(c.limit));
    EXPECT_EQ(utf8_cut_position(c.bytes, c.limit), c.cut);
  }
}

TEST(Utf8, EncodesEveryLength) {
  std::string out;
  for (char32_t cp : {U'A', U'\u00e9', U'\u20ac', U'\U0001F600', U'\U0010FFFF'}) append_utf8(out, cp);
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
}

TEST(UnicodeSpace, TrimsBothEnds) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\r\n", ""},
      {"  a b  ", "a b"},
      {"\xe3\x80\x80"
       "名称\xc2\xa0",
       "名称"},  // ideographic space, no-break space
      {"\xe2\x80\x8b"
       "x",
       "\xe2\x80\x8b"
       "x"},                   // zero width space is not white space
      {" \xff ", "\xff"},      // a malformed byte stops trimming
      {"x\xe2\x80\xa8", "x"},  // line separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(trim_unicode(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace quarn
