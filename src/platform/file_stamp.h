#pragma once

#include <cstdint>
#include <filesystem>

#include "bridge/result.h"

namespace quarn::platform {

// What tells that a file may have changed since it was last read: its size, its
// modification time, its change time (which no ordinary program can set back) and the
// file's identity on its volume (device and inode here, volume serial and file ID on
// Windows). Equal stamps mean nothing has written to or replaced the file in between.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  std::uint64_t volume = 0;
  std::uint64_t file_id = 0;

  bool operator==(const FileStamp&) const = default;
};

// Follows links; the system's description when the file cannot be read.
Result<FileStamp> file_stamp(const std::filesystem::path& file);

}  // namespace quarn::platform
