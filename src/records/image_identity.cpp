/*
 * Computes one SHA-256 that identifies an image folder by its file names, sizes and contents.
 * Files are listed in a fixed order, hashed one by one into manifest lines, and the manifest
 * itself is hashed. image_digest does this on the calling thread; ImageIdentities does it in a
 * background Job per folder and reuses the job while the listing is unchanged.
 * ImageIdentities::mutex_ guards the map of jobs, and each Job has its own mutex for its result
 * and listeners.
 */
#include "records/image_identity.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

#include "platform/thread_priority.h"
#include "records/sha256.h"

namespace quarn::records {
namespace fs = std::filesystem;
namespace {

constexpr const char* kEvent = "image_identity";
constexpr std::chrono::milliseconds kEventSpacing{200};
// 1 MiB. Cancellation and progress are looked at once per chunk, so a larger value makes a job
// slower to stop.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// The generic form uses '/' on Windows too, so the same folder gives the same manifest on either
// platform.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

Result<ImageFile> describe(const fs::path& path, std::string relative) {
  std::error_code ec;
  ImageFile file;
  file.relative = std::move(relative);
  file.path = path;
  file.size = fs::file_size(path, ec);
  if (ec) return fail(utf8(path) + ": " + ec.message());
  file.modified = fs::last_write_time(path, ec).time_since_epoch().count();
  if (ec) return fail(utf8(path) + ": " + ec.message());
  return file;
}

// The cache key: every file's path, size and time.
std::string key_of(const std::vector<ImageFile>& files) {
  // Adding, removing, renaming, resizing or touching a file changes this text, and with it
  // find_or_start replaces the job. The times are compared for equality alone, so their unit
  // doesn't matter.
  std::string key;
  for (const ImageFile& file : files) {
    key += file.relative + '\t' + std::to_string(file.size) + '\t' + std::to_string(file.modified) + '\n';
  }
  return key;
}

}  // namespace

Result<std::vector<ImageFile>> list_image_files(const fs::path& image) {
  std::error_code ec;
  const fs::file_status status = fs::status(image, ec);
  if (ec || !fs::exists(status)) return fail("image folder not found: " + utf8(image));
  std::vector<ImageFile> files;
  // A single file is listed under its bare file name, so the folder it lies in has no effect on
  // the digest.
  if (fs::is_regular_file(status)) {
    auto file = describe(image, utf8(image.filename()));
    if (!file) return fail(file.error());
    files.push_back(std::move(*file));
    return files;
  }
  fs::recursive_directory_iterator walk(image, fs::directory_options::follow_directory_symlink, ec);
  if (ec) return fail("read image folder failed: " + ec.message());
  for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
    if (ec) return fail("read image folder failed: " + ec.message());
    if (!walk->is_regular_file(ec)) continue;
    auto file = describe(walk->path(), utf8(walk->path().lexically_relative(image)));
    if (!file) return fail(file.error());
    files.push_back(std::move(*file));
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before the
  // check inside it runs. Without this check a partly read folder would pass as complete.
  if (ec) return fail("read image folder failed: " + ec.message());
  // The file system gives no fixed order, and the manifest's digest depends on the order of its
  // lines.
  std::sort(files.begin(), files.end(), [](const ImageFile& a, const ImageFile& b) { return a.relative < b.relative; });
  return files;
}

std::string manifest_line(const ImageFile& file, const std::string& sha256_hex) {
  return file.relative + '\t' + std::to_string(file.size) + '\t' + sha256_hex + '\n';
}

Result<std::string> hash_file(const fs::path& file, const std::function<bool(std::size_t)>& progress) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("read image file failed: " + utf8(file));
  std::vector<char> buffer(kChunk);
  Sha256 hash;
  while (in) {
    // The last read usually comes up short and puts the stream in a failed state, yet gcount still
    // tells how many bytes arrived. A 2.5 MiB file gives chunks of 1,048,576, 1,048,576 and
    // 524,288 bytes, then the loop ends.
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    hash.update(buffer.data(), got);
    if (progress && !progress(got)) return fail("stopped");
  }
  if (in.bad()) return fail("read image file failed: " + utf8(file));
  return to_hex(hash.finish());
}

// Must build its manifest exactly as Job::compute does, or the two would give different identities
// for one folder.
Result<std::string> image_digest(const fs::path& image) {
  auto files = list_image_files(image);
  if (!files) return fail(files.error());
  std::string manifest;
  for (const ImageFile& file : *files) {
    auto digest = hash_file(file.path, nullptr);
    if (!digest) return fail(digest.error());
    manifest += manifest_line(file, *digest);
  }
  return sha256_hex(manifest);
}

// The path, key, file list and total are set before the thread starts and don't change afterwards,
// so they are read without a lock. The state, digest, error and emitters need `mutex`; the two
// atomics don't.
struct ImageIdentities::Job {
  std::string dir_path;
  std::string key;
  std::vector<ImageFile> files;
  std::uint64_t total_bytes = 0;
  std::atomic<std::uint64_t> done_bytes{0};
  std::atomic<bool> cancelled{false};

  std::mutex mutex;
  std::condition_variable ended;
  std::string state = "computing";
  std::string digest;
  std::string error;
  std::vector<std::shared_ptr<Emitter>> emitters;

  Json snapshot() {
    std::lock_guard lock(mutex);
    return snapshot_locked();
  }
  // The caller must hold `mutex`. It isn't recursive, so calling snapshot() there would deadlock.
  Json snapshot_locked() const {
    return Json{{"dir_path", dir_path},
                {"state", state},
                {"file_count", files.size()},
                {"total_bytes", total_bytes},
                {"done_bytes", done_bytes.load()},
                {"digest", state == "ready" ? Json(digest) : Json()},
                {"error", state == "failed" ? Json(error) : Json()}};
  }
  // Copies the list under the lock and sends outside it, so a slow emitter, or one that calls back
  // into the job, doesn't block on this mutex.
  void emit(const Json& payload) {
    std::vector<std::shared_ptr<Emitter>> to;
    {
      std::lock_guard lock(mutex);
      to = emitters;
    }
    for (const auto& emitter : to) emitter->emit(kEvent, payload);
  }

  void compute() {
    auto last_event = std::chrono::steady_clock::now();
    std::string manifest;
    std::string failure;
    for (const ImageFile& file : files) {
      auto digest = hash_file(file.path, [&](std::size_t chunk) {
        done_bytes += chunk;
        const auto now = std::chrono::steady_clock::now();
        // The clock starts with the job, so work that ends within 200 ms sends just the final
        // event.
        if (now - last_event >= kEventSpacing) {
          last_event = now;
          emit(snapshot());
        }
        // Answering false makes hash_file fail with "stopped", so a job cancelled here ends as
        // `failed`.
        return !cancelled.load();
      });
      if (!digest) {
        failure = digest.error();
        break;
      }
      manifest += manifest_line(file, *digest);
    }
    Json final_state;
    {
      // State and result change under one lock, so whoever sees `ready` also sees the digest.
      std::lock_guard lock(mutex);
      if (failure.empty()) {
        state = "ready";
        digest = sha256_hex(manifest);
      } else {
        state = "failed";
        error = failure;
      }
      final_state = snapshot_locked();
    }
    ended.notify_all();
    emit(final_state);
  }
};

ImageIdentities::ImageIdentities() = default;

// Asks the jobs to stop but doesn't wait for them; each thread holds its own share of its Job,
// which therefore outlives the map.
ImageIdentities::~ImageIdentities() {
  std::lock_guard lock(mutex_);
  for (auto& [dir, job] : jobs_) job->cancelled = true;
}

std::shared_ptr<ImageIdentities::Job> ImageIdentities::find_or_start(const std::string& dir_path,
                                                                     const std::shared_ptr<Emitter>& emitter,
                                                                     Json& answer) {
  const fs::path folder(std::u8string(dir_path.begin(), dir_path.end()));
  // Listing can be slow, so it happens before mutex_ is taken. If it fails, the answer is filled
  // in and the null job tells wait there is nothing to wait for.
  auto files = list_image_files(folder);
  if (!files) {
    answer = Json{{"dir_path", dir_path}, {"state", "failed"}, {"file_count", 0},       {"total_bytes", 0},
                  {"done_bytes", 0},      {"digest", nullptr}, {"error", files.error()}};
    return nullptr;
  }
  std::string key = key_of(*files);
  std::lock_guard lock(mutex_);
  auto found = jobs_.find(dir_path);
  if (found != jobs_.end() && found->second->key == key) {
    std::shared_ptr<Job> job = found->second;
    // Taken while mutex_ is held. Code that needs both must keep this order.
    std::lock_guard job_lock(job->mutex);
    // A finished job sends no more events and its snapshot already has the result. An emitter
    // added while still `computing` does get the final event, since compute changes the state
    // under this same lock.
    if (emitter && job->state == "computing" &&
        std::find(job->emitters.begin(), job->emitters.end(), emitter) == job->emitters.end()) {
      job->emitters.push_back(emitter);
    }
    answer = job->snapshot_locked();
    return job;
  }
  // The files changed (or were never seen): a fresh job; a stale one of the folder stops.
  if (found != jobs_.end()) found->second->cancelled = true;
  auto job = std::make_shared<Job>();
  job->dir_path = dir_path;
  job->key = std::move(key);
  job->files = std::move(*files);
  for (const ImageFile& file : job->files) job->total_bytes += file.size;
  if (emitter) job->emitters.push_back(emitter);
  jobs_[dir_path] = job;
  answer = job->snapshot();
  std::thread([job] {
    platform::run_current_thread_in_background();
    job->compute();
  }).detach();
  return job;
}

Json ImageIdentities::get(const std::string& dir_path, const std::shared_ptr<Emitter>& emitter) {
  Json answer;
  find_or_start(dir_path, emitter, answer);
  return answer;
}

Json ImageIdentities::wait(const std::string& dir_path) {
  Json answer;
  std::shared_ptr<Job> job = find_or_start(dir_path, nullptr, answer);
  if (!job) return answer;
  std::unique_lock lock(job->mutex);
  // The condition is tested before sleeping, so a job that had already ended returns at once.
  job->ended.wait(lock, [&] { return job->state != "computing"; });
  return job->snapshot_locked();
}

}  // namespace quarn::records
