/*
 * Looks up flags in an argument list and splits per-board values. The table of value-taking flags
 * lets the search step over values, so a value that looks like a flag is not mistaken for one.
 * Matching is exact and case-sensitive, on whole arguments.
 */
#include "records/tool_arguments.h"

#include <algorithm>
#include <array>

namespace quarn::records {
namespace {

// A flag that takes a value must be listed here, or tool_flag_value examines its value as if it
// were a flag.
constexpr std::array<std::string_view, 17> kValueFlags = {"-V",
                                                          "-p",
                                                          "-l",
                                                          "-d",
                                                          "--storage_type",
                                                          "--security_type",
                                                          "-i",
                                                          "--batch_num",
                                                          "--baudrate",
                                                          "--serial",
                                                          "--host_ip",
                                                          "--netmask",
                                                          "--gateway",
                                                          "--board_ip",
                                                          "--backup_part",
                                                          "--select_part",
                                                          "--usb_port"};
// Each of these is also in kValueFlags; a new one belongs in both.
constexpr std::array<std::string_view, 6> kPerBoardFlags = {"--baudrate", "--serial",  "--host_ip",
                                                            "--netmask",  "--gateway", "--board_ip"};

}  // namespace

bool takes_value(std::string_view flag) {
  return std::find(kValueFlags.begin(), kValueFlags.end(), flag) != kValueFlags.end();
}

bool is_per_board(std::string_view flag) {
  return std::find(kPerBoardFlags.begin(), kPerBoardFlags.end(), flag) != kPerBoardFlags.end();
}

std::optional<std::string> tool_flag_value(const std::vector<std::string>& args, std::string_view flag) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The first match wins. Looking for "--serial" in {"-p", "--serial", "--serial", "A1"}, "-p"
    // skips the second item as its value, and the third item matches and gives "A1".
    if (args[i] == flag) return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
    if (takes_value(args[i])) ++i;
  }
  return std::nullopt;
}

std::vector<std::string> per_board_entries(const std::string& value) {
  std::vector<std::string> entries;
  std::size_t from = 0;
  for (std::size_t comma; (comma = value.find(',', from)) != std::string::npos; from = comma + 1) {
    entries.push_back(value.substr(from, comma - from));
  }
  // The text after the last comma is an entry even when empty, so "a," gives "a" and "". Empty
  // entries must stay, because an entry's position tells its board.
  entries.push_back(value.substr(from));
  return entries;
}

}  // namespace quarn::records
