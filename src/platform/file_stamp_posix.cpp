/*
 * Fills the stamp from a single stat call; if that fails, the answer is the system's text for
 * errno.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quarn::platform {

Result<FileStamp> file_stamp(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return fail(std::strerror(errno));
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  // Seconds and nanoseconds become one count: 2 s and 5 ns give 2,000,000,005.
  stamp.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.changed_ns = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec;
  stamp.volume = static_cast<std::uint64_t>(info.st_dev);
  stamp.file_id = static_cast<std::uint64_t>(info.st_ino);
  return stamp;
}

}  // namespace quarn::platform
