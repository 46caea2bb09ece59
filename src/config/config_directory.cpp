#include "config/config_directory.h"

#include <iostream>
#include <mutex>
#include <stdexcept>

#include "config/text_file.h"
#include "platform/paths.h"

namespace quarn {

namespace fs = std::filesystem;

fs::path locate_config_directory(const std::optional<fs::path>& executable, std::ostream& warnings) {
  if (!executable) throw std::runtime_error("Failed to get executable path");
  const fs::path exe_dir = executable->parent_path();
  if (exe_dir.empty()) throw std::runtime_error("Failed to get parent directory");
  const fs::path local = exe_dir / "configs";
  // For an executable in the root folder the parent of "/" is "/" itself; the candidate
  // is then simply /Resources/configs and the system location still follows.
  const fs::path bundle = exe_dir.parent_path() / "Resources" / "configs";

  for (const fs::path& candidate : {local, bundle}) {
    if (path_exists(candidate)) return candidate;
  }
  const fs::path system(kSystemConfigDirectory);
  if (path_exists(system)) return system;
  warnings << "WARNING: Neither local nor system config directory found\n" << std::flush;
  return system;
}

const fs::path& config_directory() {
  static std::once_flag once;
  static fs::path directory;
  std::call_once(once, [] { directory = locate_config_directory(platform::executable_path(), std::cerr); });
  return directory;
}

}  // namespace quarn
