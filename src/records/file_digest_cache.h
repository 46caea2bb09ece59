#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/result.h"
#include "platform/file_stamp.h"

namespace quarn::records {

// The SHA-256 of files already hashed, answered again only while the file's stamp (size,
// modification and change time, file identity) is as it was when it was hashed. Kept in a
// small text file in the user's data folder, so it holds across restarts.
class FileDigestCache {
 public:
  // `file` empty: in memory only. A missing or unreadable file starts an empty cache.
  explicit FileDigestCache(std::optional<std::filesystem::path> file = std::nullopt);

  std::optional<std::string> find(const std::filesystem::path& path, const platform::FileStamp& stamp) const;
  void remember(const std::filesystem::path& path, const platform::FileStamp& stamp, std::string sha256_hex);
  // Writes the cache file when something changed since the last save.
  Status save();

 private:
  struct Entry {
    platform::FileStamp stamp;
    std::string sha256_hex;
  };
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> file_;
  std::map<std::string, Entry> entries_;  // by absolute path, UTF-8
  bool dirty_ = false;
};

}  // namespace quarn::records
