/*
 * Locates the log folder under the working directory and opens it for the user. Finding the path
 * creates nothing; the open command creates the folder first, so that the file manager has
 * something to show even before any log exists.
 */
#include "flashing/log_directory.h"

#include <system_error>

#include "platform/paths.h"

namespace quarn {

Result<std::filesystem::path> log_directory() {
  std::error_code code;
  std::filesystem::path working = std::filesystem::current_path(code);
  if (code) return fail("get current directory failed: " + code.message());
  return working / "logs";
}

CommandResult open_log_directory() {
  Result<std::filesystem::path> dir = log_directory();
  if (!dir) return fail("get log directory failed: " + dir.error());

  std::error_code code;
  std::filesystem::create_directories(*dir, code);
  if (code) return fail("create log directory failed: " + code.message());

  if (Status opened = platform::open_in_file_manager(*dir); !opened) {
    return fail("open log directory failed: " + opened.error());
  }
  return nullptr;
}

}  // namespace quarn
