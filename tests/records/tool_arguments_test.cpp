/*
 * Pins down how a flag's value is found in a tool command line and how a comma-separated value
 * splits into one entry per board.
 */
#include "records/tool_arguments.h"

#include <gtest/gtest.h>

namespace quarn::records {
namespace {

TEST(ToolArguments, AFlagsValueIsNeverAnotherFlagsValue) {
  // "-i" names a folder called "-p": the product is the one after the real "-p".
  const std::vector<std::string> args = {"-V", "info", "-i", "-p", "-p", "K2", "--reboot", "--serial", ""};
  EXPECT_EQ(tool_flag_value(args, "-p"), "K2");
  EXPECT_EQ(tool_flag_value(args, "-i"), "-p");
  // An empty value is a value; only an absent flag, or one with nothing after it, gives nullopt.
  EXPECT_EQ(tool_flag_value(args, "--serial"), "");
  EXPECT_EQ(tool_flag_value(args, "-l"), std::nullopt);
  EXPECT_EQ(tool_flag_value({"-V", "info", "-p"}, "-p"), std::nullopt);  // last, no value
}

TEST(ToolArguments, PerBoardEntriesKeepEmptyOnes) {
  // A value with n commas gives n + 1 entries: "a,,b" has two, so three entries with the middle
  // one empty.
  const struct {
    std::string value;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {""}},
      {"COM3", {"COM3"}},
      {"COM3,COM4", {"COM3", "COM4"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(per_board_entries(c.value), c.entries) << c.value;
  EXPECT_TRUE(is_per_board("--baudrate"));
  EXPECT_FALSE(is_per_board("--select_part"));
  EXPECT_TRUE(takes_value("--select_part"));
  EXPECT_FALSE(takes_value("--fetch_part"));
}

}  // namespace
}  // namespace quarn::records
