#include "flashing/tool_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>

#include "text/decoding.h"

namespace quarn::flashing {
namespace {

constexpr auto kSyntax = std::regex::ECMAScript | std::regex::icase | std::regex::optimize;

const std::regex& progress_pattern() {
  static const std::regex pattern(R"(Board (\d+) burn progress (\d+\.?\d*)%)", kSyntax);
  return pattern;
}

const std::regex& result_pattern() {
  static const std::regex pattern(
      R"(\[Burn thread-\d+\]\[\d{2}:\d{2}:\d{2}\]\s*\[(INFO|ERROR|WARN)\]\s*(?:\S+\.\w+:\d+\s*)?Board-(\d+)\s*(?:\[UID: ([^\]]+)\]\s*)?(?:\[Storage: ([^\]]+)\]\s*)?Status:\s*(SUCCESS|FAILED))",
      kSyntax);
  return pattern;
}

// Most lines are neither: a plain search for a fixed word keeps the patterns off them.
bool contains_ignoring_case(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// A board number as the progress window reads it (parseInt of the digits); one beyond
// what an int holds is no board.
int board_number(const std::csub_match& digits) {
  int value = 0;
  auto [end, error] = std::from_chars(digits.first, digits.second, value);
  return error == std::errc() && end == digits.second ? value : -1;
}

}  // namespace

std::vector<ProgressUpdate> progress_updates(std::string_view line) {
  std::vector<ProgressUpdate> updates;
  if (!contains_ignoring_case(line, "burn progress")) return updates;
  for (std::cregex_iterator it(line.data(), line.data() + line.size(), progress_pattern()), end; it != end; ++it) {
    const std::cmatch& match = *it;
    // The percentage's digits, optional point and digits: what parseFloat reads of them.
    updates.push_back({board_number(match[1]), std::strtod(std::string(match[2].str()).c_str(), nullptr)});
  }
  return updates;
}

std::optional<BoardResult> board_result(std::string_view line) {
  if (!contains_ignoring_case(line, "status:")) return std::nullopt;
  std::cmatch match;
  if (!std::regex_search(line.data(), line.data() + line.size(), match, result_pattern())) return std::nullopt;
  BoardResult result;
  result.board = board_number(match[2]);
  result.success = match[5].str() == "SUCCESS";
  if (match[3].matched) result.uid = decode_utf8_lossy(match[3].str());
  if (match[4].matched) result.storage = decode_utf8_lossy(match[4].str());
  return result;
}

}  // namespace quarn::flashing
