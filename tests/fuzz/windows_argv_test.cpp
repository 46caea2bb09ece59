// The reference reading used by the quoting fuzz target, against the documented examples.
#include "fuzz/windows_argv.h"

#include <gtest/gtest.h>

namespace quarn::testing {
namespace {

TEST(WindowsArgvReference, ReadsTheDocumentedExamples) {
  struct Case {
    const char* line;
    std::vector<std::string> argv;
  };
  const Case cases[] = {
      {R"(p "abc" d e)", {"p", "abc", "d", "e"}},
      {R"(p a\\b d"e f"g h)", {"p", R"(a\\b)", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
      {R"(p a"b"" c d)", {"p", R"(ab" c d)"}},
      {R"(p "ab\"c" "\\" d)", {"p", R"(ab"c)", R"(\)", "d"}},
      {"p \"\" x", {"p", "", "x"}},
      {"\"C:\\Program Files\\q.exe\"\targ ", {"C:\\Program Files\\q.exe", "arg"}},
      {R"(p\"x y)", {R"(p\"x)", "y"}},  // in a bare program name a quote is an ordinary character
  };
  for (const Case& c : cases) EXPECT_EQ(windows_argv(c.line), c.argv) << c.line;
}

}  // namespace
}  // namespace quarn::testing
