#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn::records {

// One file of an image folder, as the identity's cache key sees it.
struct ImageFile {
  std::string relative;  // UTF-8, '/' between folders
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // the file system's modification time, in its own ticks
};

// The files of an image folder, recursively, sorted by relative path (byte order); a
// single file when `image` is a file.
Result<std::vector<ImageFile>> list_image_files(const std::filesystem::path& image);
// "relative/path\tsize\tsha256hex\n"
std::string manifest_line(const ImageFile& file, const std::string& sha256_hex);
// The SHA-256 of a file's bytes in hexadecimal; `progress` gets each chunk's size and
// answers false to stop (then the answer is an error).
Result<std::string> hash_file(const std::filesystem::path& file, const std::function<bool(std::size_t)>& progress);
// The identity of a folder computed here and now: the digest over its manifest.
Result<std::string> image_digest(const std::filesystem::path& image);

// The identities of image folders: answered at once from the cache (keyed by the path,
// size and modification time of every file), else computed on a thread of their own, one
// job per folder, with `image_identity` events at most five times a second and once at
// the end.
class ImageIdentities {
 public:
  ImageIdentities();
  ~ImageIdentities();

  // {dir_path, state, file_count, total_bytes, done_bytes, digest, error}; starts the
  // job when the folder is not cached. `emitter` (may be null) gets its events.
  Json get(const std::string& dir_path, const std::shared_ptr<Emitter>& emitter);
  // The same object once the job has ended (ready or failed).
  Json wait(const std::string& dir_path);

  struct Job;

 private:
  std::shared_ptr<Job> find_or_start(const std::string& dir_path, const std::shared_ptr<Emitter>& emitter,
                                     Json& answer);

  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Job>> jobs_;  // by folder: the current job
};

}  // namespace quarn::records
