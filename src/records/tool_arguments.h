#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::records {

// The flashing tool's argument list as the burn page builds it: flags, some followed by a
// value; the per-board flags' values hold one comma-separated entry per board, board 1 first.
bool takes_value(std::string_view flag);
bool is_per_board(std::string_view flag);
// The value of `flag`, skipping other flags' values; nothing when absent or last.
std::optional<std::string> tool_flag_value(const std::vector<std::string>& args, std::string_view flag);
// A per-board value's entries ("a,,b" is three, "" is one).
std::vector<std::string> per_board_entries(const std::string& value);

}  // namespace quarn::records
