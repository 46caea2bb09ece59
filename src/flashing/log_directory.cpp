#include "flashing/log_directory.h"

#include <system_error>

#include "platform/paths.h"

namespace quarn {

std::optional<std::filesystem::path> log_directory(std::string& error) {
  std::error_code code;
  std::filesystem::path working = std::filesystem::current_path(code);
  if (code) {
    error = "get current directory failed: " + code.message();
    return std::nullopt;
  }
  return working / "logs";
}

CommandResult open_log_directory() {
  std::string error;
  std::optional<std::filesystem::path> dir = log_directory(error);
  if (!dir) return CommandResult::failure("get log directory failed: " + error);

  std::error_code code;
  std::filesystem::create_directories(*dir, code);
  if (code) return CommandResult::failure("create log directory failed: " + code.message());

  if (std::string failure = platform::open_in_file_manager(*dir); !failure.empty()) {
    return CommandResult::failure("open log directory failed: " + failure);
  }
  return CommandResult::success(nullptr);
}

}  // namespace quarn
