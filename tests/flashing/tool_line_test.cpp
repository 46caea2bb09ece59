// The tool's progress and result lines as the backend reads them, from the table of cases
// that the progress window's tests read too.
#include "flashing/tool_line.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "bridge/json.h"

namespace quarn::flashing {
namespace {

// Turns two digits into one byte, so "0d0a" becomes CR LF. A leftover single digit is dropped, and
// a pair that does not start with a hex digit makes stoi throw.
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

TEST(ToolLine, ReadsEveryCaseOfTheSharedTable) {
  std::ifstream in(QUARN_FIXTURES_DIR "/tool_line_cases.json", std::ios::binary);
  const Json table = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  // An empty table would let the loop below pass without checking anything.
  ASSERT_GT(table["cases"].size(), 10u);
  for (const Json& c : table["cases"]) {
    // Hex can give bytes that are not valid UTF-8, which a JSON string cannot hold.
    const std::string line = c.contains("line") ? c["line"].get<std::string>() : from_hex(c["line_hex"]);
    SCOPED_TRACE(line);
    Json progress = Json::array();
    // One line may yield several updates; they are compared in order as [board, percent] pairs.
    for (const ProgressUpdate& update : progress_updates(line)) progress.push_back(Json::array({update.board, update.percent}));
    EXPECT_EQ(progress, c["progress"]);
    const std::optional<BoardResult> result = board_result(line);
    if (c["result"].is_null()) {
      EXPECT_FALSE(result);
      // A null result has no fields to compare.
      continue;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->board, c["result"]["board"]);
    EXPECT_EQ(result->success, c["result"]["success"]);
    EXPECT_EQ(result->uid, c["result"]["uid"]);
    EXPECT_EQ(result->storage, c["result"]["storage"]);
  }
}

}  // namespace
}  // namespace quarn::flashing
