/*
 * Checks how decode_console_output turns raw console bytes into UTF-8. One table covers the
 * encodings: a byte-order mark at the front selects UTF-8 or UTF-16 in either byte order and does
 * not reach the text, while unmarked bytes are read as GBK with GB18030's four-byte forms.
 * Malformed input has to show up as R, and the rows fix how many bytes one R stands for.
 */
#include "text/decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "text/replacement_character.h"

namespace quarn {
namespace {

// GB18030's four-byte BMP table comes from code page 54936 on Windows, which Wine 8 lacks.
bool has_four_byte_bmp_table() {
#ifdef _WIN32
  return IsValidCodePage(54936) != 0;
#else
  return true;
#endif
}

TEST(DecodeConsoleOutput, Table) {
  struct Case {
    const char* title;
    std::string bytes;
    std::string text;  // UTF-8
  };
  // Rows with a zero byte pass an explicit length, since a string built from a bare literal stops
  // at the first NUL. Some literals are split because a hex escape takes in all hex digits after
  // it, so \xFF followed directly by b would be one escape. In the surrogate pair row, units D83D
  // and DE00 combine to U+1F600, which is F0 9F 98 80 in UTF-8.
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"ASCII without a mark", "Published Name: oem1.inf\r\n", "Published Name: oem1.inf\r\n"},
      {"GBK without a mark", "\xB7\xA2\xB2\xBC\xC3\xFB\xB3\xC6: x", "发布名称: x"},
      {"GBK 0x80 is the euro sign", "\x80", "€"},
      {"GBK 0xFF alone",
       "a\xFF"
       "b",
       "a" + R + "b"},
      {"GBK lead at the end", "ab\xB7", "ab" + R},
      {"GBK lead before an ASCII byte keeps the byte", "\xB7\n", R + "\n"},
      {"GBK lead before 0x7F keeps that byte",
       "\x81\x7F"
       "x",
       R + "\x7F"
           "x"},
      {"GBK lead before 0xFF consumes both",
       "\x81\xFF"
       "x",
       R + "x"},
      {"GB18030 four-byte sequence", "\x81\x30\x81\x30", "\xC2\x80"},
      {"GB18030 four-byte supplementary", "\x90\x30\x81\x30", "\xF0\x90\x80\x80"},
      {"four-byte cut short at the end", "\x81\x30\x81", R},
      {"four-byte with a bad third byte",
       "\x81\x30"
       "A",
       R + "0A"},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "a\xE4\xB8\xAD",
       "a中"},
      {"UTF-8 mark, malformed inside",
       "\xEF\xBB\xBF\xE0\x80"
       "a\xC3",
       R + R + "a" + R},
      {"UTF-8 mark, surrogate encoded", "\xEF\xBB\xBF\xED\xA0\x80", R + R + R},
      {"UTF-8 mark only", "\xEF\xBB\xBF", ""},
      {"UTF-16LE mark",
       std::string("\xFF\xFE"
                   "A\0-N",
                   6),
       "A中"},
      {"UTF-16BE mark", std::string("\xFE\xFF\0A", 4), "A"},
      {"UTF-16LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"UTF-16LE lone lead then a unit",
       std::string("\xFF\xFE\x3D\xD8"
                   "A\0",
                   6),
       R + "A"},
      {"UTF-16LE lone trail", std::string("\xFF\xFE\x00\xDC", 4), R},
      {"UTF-16LE odd last byte",
       std::string("\xFF\xFE"
                   "A\0B",
                   5),
       "A" + R},
      {"UTF-16LE lead at the end", std::string("\xFF\xFE\x3D\xD8", 4), R},
      {"UTF-16LE lead and an odd byte at the end: one error",
       std::string("\xFF\xFE\x3D\xD8"
                   "A",
                   5),
       R},
      {"UTF-16BE lone lead then a unit", std::string("\xFE\xFF\xD8\x3D\0A", 6), R + "A"},
  };
  for (const Case& c : cases) {
    // Only this row is skipped without the table; the supplementary one still runs. The match is
    // by title, so renaming the row would end the skip.
    if (std::string(c.title) == "GB18030 four-byte sequence" && !has_four_byte_bmp_table()) continue;
    SCOPED_TRACE(c.title);
    EXPECT_EQ(decode_console_output(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace quarn
