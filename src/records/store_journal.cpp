/*
 * Keeps the journal as one JSON text per line, with each write flushed to disk before success is
 * answered. Appends and rewrites share write_all; a rewrite goes through a second file and a
 * rename, and read drops what an unfinished append left. The class has no lock, so its caller must
 * keep writers apart.
 */
#include "records/store_journal.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quarn::records {
namespace fs = std::filesystem;
namespace {

FILE* open_file(const fs::path& file, const char* mode) {
#ifdef _WIN32
  // The Windows path is wide, so the mode must be wide too.
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(file.c_str(), wide_mode.c_str());
#else
  return std::fopen(file.c_str(), mode);
#endif
}

bool sync(FILE* f) {
  // Bytes still in the stdio buffer are unknown to the system, so they are flushed before the disk
  // sync.
  if (std::fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

// A rename or a new file is durable only once its folder is.
void sync_folder(const fs::path& folder) {
#ifndef _WIN32
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    (void)fsync(fd);
    ::close(fd);
  }
#else
  (void)folder;
#endif
}

std::string lines(const std::vector<Json>& entries) {
  std::string text;
  // Compact output escapes line breaks inside strings, which keeps an entry on one line; invalid
  // UTF-8 is replaced, where the default would throw.
  for (const Json& entry : entries) text += entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  return text;
}

Status write_all(const fs::path& file, const char* mode, const std::string& text) {
  FILE* f = open_file(file, mode);
  if (f == nullptr) return fail("cannot open " + file.string());
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size() && sync(f);
  // The file is closed even after a failed write, and a failed close counts as a failed write.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return fail("cannot write " + file.string());
  return {};
}

}  // namespace

bool StoreJournal::exists() const {
  std::error_code ec;
  return fs::exists(file_, ec);
}

Status StoreJournal::create() {
  if (exists()) return {};
  if (Status made = write_all(file_, "ab", ""); !made) return made;
  sync_folder(file_.parent_path());
  return {};
}

Result<std::uintmax_t> StoreJournal::append(const Json& entry) {
  // Taken before writing: this is where a failed append, or a caller taking one back, cuts the
  // file.
  const std::uintmax_t before = size();
  if (Status written = write_all(file_, "ab", lines({entry})); !written) {
    (void)truncate(before);  // no half line left behind
    return fail(written.error());
  }
  return before;
}

Status StoreJournal::truncate(std::uintmax_t size) {
  std::error_code ec;
  fs::resize_file(file_, size, ec);
  if (ec) return fail("cannot shorten " + file_.string() + ": " + ec.message());
  return {};
}

std::vector<Json> StoreJournal::read() const {
  std::vector<Json> entries;
  std::ifstream in(file_, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // For a file holding one full line and then half of another, the second getline reaches the
    // end without a newline and its text is dropped.
    if (in.eof()) break;  // no newline: an append that did not finish
    Json entry = Json::parse(line, nullptr, false);
    // A complete line that does not parse is skipped, and the lines after it are still read.
    if (!entry.is_discarded()) entries.push_back(std::move(entry));
  }
  return entries;
}

Status StoreJournal::rewrite(const std::vector<Json>& entries) {
  fs::path fresh = file_;
  fresh += ".new";
  // The old journal stays whole until the rename, so a failure here loses none of it. Mode "wb"
  // clears a leftover from an earlier attempt.
  if (Status written = write_all(fresh, "wb", lines(entries)); !written) return written;
  std::error_code ec;
  fs::rename(fresh, file_, ec);
  if (ec) return fail("cannot replace " + file_.string() + ": " + ec.message());
  sync_folder(file_.parent_path());
  return {};
}

std::uintmax_t StoreJournal::size() const {
  std::error_code ec;
  const std::uintmax_t bytes = fs::file_size(file_, ec);
  // An absent file and an empty one both answer 0.
  return ec ? 0 : bytes;
}

}  // namespace quarn::records
