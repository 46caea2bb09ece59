#include "config/config_directory.h"

#include <iostream>
#include <mutex>

#include "platform/paths.h"
#include "text/text_file.h"

namespace quarn {

namespace fs = std::filesystem;

Result<fs::path> locate_config_directory(const std::optional<fs::path>& executable, std::ostream& warnings) {
  if (!executable) return fail("Failed to get executable path");
  const fs::path exe_dir = executable->parent_path();
  if (exe_dir.empty()) return fail("Failed to get parent directory");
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

Result<fs::path> config_directory() {
  // The one-time guard: set once under the lock, never changed after.
  static std::mutex mutex;
  static std::optional<fs::path> directory;
  std::lock_guard lock(mutex);
  if (directory) return *directory;
  Result<fs::path> found = locate_config_directory(platform::executable_path(), std::cerr);
  if (found) directory = *found;
  return found;
}

}  // namespace quarn
