/*
 * Identifies a tool by hashing its executable, and remembers the latest result so that an
 * unchanged file is not read again.
 */
#include "records/tool_identity.h"

#include <mutex>
#include <system_error>

#include "platform/paths.h"
#include "platform/tool_process.h"
#include "records/image_identity.h"

namespace quarn::records {
namespace fs = std::filesystem;

// The cache holds one entry, so asking about another tool replaces it. A file whose size or time
// cannot be read gives an empty identity and leaves the cache alone.
ToolIdentity tool_identity(const fs::path& tool) {
  static std::mutex mutex;
  static std::string cached_key;
  static ToolIdentity cached;
  std::error_code ec;
  const auto size = fs::file_size(tool, ec);
  if (ec) return {};
  const auto modified = fs::last_write_time(tool, ec).time_since_epoch().count();
  if (ec) return {};
  const std::string key = tool.string() + '\t' + std::to_string(size) + '\t' + std::to_string(modified);
  {
    std::lock_guard lock(mutex);
    if (key == cached_key) return cached;
  }
  // Hashing runs outside the lock so that other callers need not wait; two threads may then hash
  // the same file.
  auto digest = hash_file(tool, nullptr);
  ToolIdentity identity;
  if (digest) identity.sha256 = *digest;
  std::lock_guard lock(mutex);
  cached_key = key;
  cached = identity;
  return identity;
}

std::optional<fs::path> application_tool_path() {
  const std::optional<fs::path> executable = platform::executable_path();
  if (!executable) return std::nullopt;
  return executable->parent_path() / platform::tool_file_name();
}

}  // namespace quarn::records
