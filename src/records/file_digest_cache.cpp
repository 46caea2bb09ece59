/*
 * Remembers file digests in a map guarded by a mutex and carries them between runs in a
 * tab-separated text file. The constructor loads that file, find answers when the stamp matches
 * exactly, and remember adds or replaces an entry. Nothing reaches the disk until save is called.
 * A line that doesn't parse is dropped, which costs no more than hashing that file again.
 */
#include "records/file_digest_cache.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "text/replace_file.h"
#include "text/text_file.h"

namespace quarn::records {
namespace {

// One line a file: path, size, modified, changed, volume, file id, sha256; tab-separated.
// Paths never hold a tab or a line break that matters here: such a line is skipped.
constexpr std::size_t kMaxEntries = 20'000;

// Keeps empty fields, so positions stay fixed: "a", tab, tab, "b" gives three fields. The views
// point into `line` and end with it.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return out;
    start = tab + 1;
  }
}

// The whole text must be a number that fits T: "12x", an empty field and an overflow are all
// refused.
template <typename T>
bool number(std::string_view text, T& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// One key per file however its path was spelt (on Windows a walk gives \ and a join may give /).
std::string key_of(const std::filesystem::path& path) {
  return path_text(std::filesystem::absolute(path).lexically_normal());
}

}  // namespace

FileDigestCache::FileDigestCache(std::optional<std::filesystem::path> file) : file_(std::move(file)) {
  if (!file_) return;
  std::ifstream in(*file_, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const auto parts = fields(line);
    // A SHA-256 is 32 bytes, hence 64 hexadecimal digits.
    if (parts.size() != 7 || parts[6].size() != 64) continue;
    Entry entry;
    if (!number(parts[1], entry.stamp.size) || !number(parts[2], entry.stamp.modified_ns) ||
        !number(parts[3], entry.stamp.changed_ns) || !number(parts[4], entry.stamp.volume) ||
        !number(parts[5], entry.stamp.file_id)) {
      continue;
    }
    entry.sha256_hex = std::string(parts[6]);
    entries_[std::string(parts[0])] = std::move(entry);
  }
}

std::optional<std::string> FileDigestCache::find(const std::filesystem::path& path,
                                                 const platform::FileStamp& stamp) const {
  const std::string key = key_of(path);
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found == entries_.end() || !(found->second.stamp == stamp)) return std::nullopt;
  return found->second.sha256_hex;
}

void FileDigestCache::remember(const std::filesystem::path& path, const platform::FileStamp& stamp,
                               std::string sha256_hex) {
  std::string key = key_of(path);
  // Such a path would split its own line in the file, so it isn't cached.
  if (key.find_first_of("\t\n\r") != std::string::npos) return;
  std::lock_guard lock(mutex_);
  // When full, the first entry in path order goes, not the oldest. Replacing a known path evicts
  // nothing.
  if (entries_.size() >= kMaxEntries && !entries_.contains(key)) entries_.erase(entries_.begin());
  entries_[std::move(key)] = Entry{stamp, std::move(sha256_hex)};
  dirty_ = true;
}

Status FileDigestCache::save() {
  std::ostringstream out;
  {
    // The text is built under the lock but written after it, so lookups don't wait for the disk.
    std::lock_guard lock(mutex_);
    if (!file_ || !dirty_) return {};
    for (const auto& [path, entry] : entries_) {
      out << path << '\t' << entry.stamp.size << '\t' << entry.stamp.modified_ns << '\t' << entry.stamp.changed_ns << '\t'
          << entry.stamp.volume << '\t' << entry.stamp.file_id << '\t' << entry.sha256_hex << '\n';
    }
    dirty_ = false;
  }
  std::error_code ec;
  std::filesystem::create_directories(file_->parent_path(), ec);
  return replace_file(*file_, out.str());
}

}  // namespace quarn::records
