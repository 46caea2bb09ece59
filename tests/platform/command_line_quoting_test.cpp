#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line_quoting.h"

namespace quarn::platform {
namespace {

// Expected forms follow the parser's rules: 2n backslashes + quote -> n backslashes and
// a closing/opening quote; 2n+1 backslashes + quote -> n backslashes and a literal quote;
// backslashes elsewhere are literal.
TEST(QuoteWindowsArgument, QuotesOnlyWhatTheParserWouldSplitOrEat) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"--batch_num", "--batch_num"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"\"", "\"\\\"\""},
      // Backslashes not followed by a quote stay as they are, quoted or not.
      {"C:\\images\\a.img", "C:\\images\\a.img"},
      {"C:\\my images\\a.img", "\"C:\\my images\\a.img\""},
      {"trailing\\\\", "trailing\\\\"},
      // Before the closing quote every backslash is doubled.
      {"C:\\my images\\", "\"C:\\my images\\\\\""},
      {"a b\\\\", "\"a b\\\\\\\\\""},
      // Before a literal quote: doubled, plus one for the quote itself.
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"\\\\\"", "\"\\\\\\\\\\\"\""},
      // Bytes above ASCII pass through untouched (UTF-8 here, UTF-16 at the boundary).
      {"镜像 目录", "\"镜像 目录\""},
      {"192.168.1.2,192.168.1.3", "192.168.1.2,192.168.1.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << "argument: [" << c.argument << "]";
  }
}

TEST(WindowsCommandLine, ProgramThenEachArgument) {
  EXPECT_EQ(windows_command_line("taskkill", {"/IM", "quarn.exe", "/F"}), "taskkill /IM quarn.exe /F");
  // The first element has no escapes: only spaces or tabs make it quoted.
  EXPECT_EQ(windows_command_line("C:\\Program Files\\quarn-gui\\quarn.exe", {"-i", "D:\\img dir\\", "", "-V"}),
            "\"C:\\Program Files\\quarn-gui\\quarn.exe\" -i \"D:\\img dir\\\\\" \"\" -V");
  EXPECT_EQ(windows_command_line("C:\\tools\\x.exe", {}), "C:\\tools\\x.exe");
  EXPECT_EQ(windows_command_line("cmd.exe", {"/C", "C:\\Tools\\Flasher app\\drivers/solmara_winusb/install_driver.bat"}),
            "cmd.exe /C \"C:\\Tools\\Flasher app\\drivers/solmara_winusb/install_driver.bat\"");
}

}  // namespace
}  // namespace quarn::platform
