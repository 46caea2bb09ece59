/*
 * Checks both halves of the burn report: `read_burn_report_rows` turns a command's JSON argument
 * into rows or an error, and `burn_report_csv` turns rows into the file's text. The tables compare
 * whole strings, so a change to a column, a line end or the wording of an error shows up here. The
 * last test sends JSON through both functions in turn.
 */
#include "flashing/burn_report.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

const std::string kBom = "\xEF\xBB\xBF";
// Twelve columns, so an unquoted row holds eleven commas, and an empty field still keeps its
// place.
const std::string kHeader =
    "board,port,board_ip,uid,storage,result,started,finished,seconds,work_order,board_serial,rework\r\n";

TEST(BurnReportCsv, HeaderRowsAndQuoting) {
  struct Case {
    const char* name;
    std::vector<BurnReportRow> rows;
    std::string body;  // after the BOM and the header
  };
  // Rows given nine values leave the last three members empty, which is why the first board's line
  // ends in three commas after 12.3. A field with a comma, a quote or a line break is put in
  // quotes and its own quotes are doubled: say "hi" becomes "say ""hi""". The last case gives
  // board 4 before board 2 and expects that order, so rows are not sorted.
  const std::vector<Case> cases = {
      {"no rows", {}, ""},
      {"a finished serial board",
       {{2, "COM5", "", "0a1b", "emmc", "success", "2025-03-01T14:05:09+08:00", "2025-03-01T14:05:21+08:00", "12.3"}},
       "2,COM5,,0a1b,emmc,success,2025-03-01T14:05:09+08:00,2025-03-01T14:05:21+08:00,12.3,,,\r\n"},
      {"an unfinished board without UID or storage",
       {{1, "", "192.168.1.10", "", "", "unfinished", "2025-03-01T14:05:09-03:30", "", ""}},
       "1,,192.168.1.10,,,unfinished,2025-03-01T14:05:09-03:30,,,,,\r\n"},
      {"a comma, a quote and line breaks stay one field each",
       {{3, "tty,USB0", "", "say \"hi\"", "e\r\nmmc", "failed", "", "", ""}},
       "3,\"tty,USB0\",,\"say \"\"hi\"\"\",\"e\r\nmmc\",failed,,,,,,\r\n"},
      {"Chinese text is written as UTF-8",
       {{4, "串口", "", "", "", "failed", "", "", ""}},
       "4,\xE4\xB8\xB2\xE5\x8F\xA3,,,,failed,,,,,,\r\n"},
      {"the work order, the board's serial and a rework",
       {{5, "COM1", "", "U5", "", "success", "", "", "", "WO-1", "SN-5", "1"}},
       "5,COM1,,U5,,success,,,,WO-1,SN-5,1\r\n"},
      {"rows keep their order and numbers",
       {{4, "b", "", "", "", "success", "", "", ""}, {2, "a", "", "", "", "success", "", "", ""}},
       "4,b,,,,success,,,,,,\r\n2,a,,,,success,,,,,,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(burn_report_csv(c.rows), kBom + kHeader + c.body);
  }
}

TEST(BurnReportRows, ReadsTheArgumentOrSaysWhatIsWrong) {
  struct Case {
    const char* name;
    // A null value, made by `Json()`, stands for an argument that was not given.
    Json rows;
    std::string error;  // "" when it reads
  };
  const std::string invalid = "invalid argument `rows` for command `write_burn_report`: ";
  // Messages count rows from 1, so the bad element at index 1 is "row 2". Numbers are not
  // converted: "1" and 1.5 are both refused as a board. A `uid` of null is an error, unlike one
  // that is left out. An empty array is valid and gives no error.
  const std::vector<Case> cases = {
      {"absent", Json(), "missing required argument `rows` for command `write_burn_report`"},
      {"not an array", Json::object(), invalid + "expected an array of rows"},
      {"empty", Json::array(), ""},
      {"a row that is not an object", Json::array({Json::object({{"board", 1}}), 5}),
       invalid + "row 2 is not an object"},
      {"no board", Json::array({Json::object({{"port", "COM1"}})}),
       invalid + "row 1: `board` must be a positive integer"},
      {"board zero", Json::array({Json::object({{"board", 0}})}),
       invalid + "row 1: `board` must be a positive integer"},
      {"board as text", Json::array({Json::object({{"board", "1"}})}),
       invalid + "row 1: `board` must be a positive integer"},
      {"board with a fraction", Json::array({Json::object({{"board", 1.5}})}),
       invalid + "row 1: `board` must be a positive integer"},
      {"uid as a number", Json::array({Json::object({{"board", 1}, {"uid", 7}})}),
       invalid + "row 1: `uid` must be a string"},
      {"uid null", Json::array({Json::object({{"board", 1}, {"uid", nullptr}})}),
       invalid + "row 1: `uid` must be a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rows = read_burn_report_rows(c.rows);
    // Success is mapped to the empty string, so one comparison covers both the rows that read and
    // those that do not.
    EXPECT_EQ(rows ? "" : rows.error(), c.error);
  }
}

TEST(BurnReportRows, AbsentTextsAreEmptyAndUnknownKeysIgnored) {
  const auto rows =
      read_burn_report_rows(Json::parse(R"([{"board": 5, "port": "COM9", "result": "failed", "extra": 1}])"));
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1u);
  // Writing the row out shows every field at once: the four empty fields after `COM9` and before
  // `failed` would be three commas short if one were dropped, and `extra` leaves no trace.
  EXPECT_EQ(burn_report_csv(*rows), kBom + kHeader + "5,COM9,,,,failed,,,,,,\r\n");
}

}  // namespace
}  // namespace quarn
