#include "text/replace_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

#include "text/text_file.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// A name no other writer uses at the same moment, in the same folder as the target so
// that the rename never crosses file systems.
fs::path temporary_beside(const fs::path& file) {
  static std::atomic<unsigned long> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  fs::path name = file.filename();
  name +=
      "." + std::to_string(stamp) + "-" + std::to_string(thread % 100000) + "-" + std::to_string(++counter) + ".tmp";
  return file.parent_path() / name;
}

// Replacing a file must not let more users read or change it: the new file drops every
// group and others permission that the old one lacks. A new file keeps the usual ones.
Status keep_as_private(const fs::path& temporary, const fs::path& file) {
  std::error_code code;
  const fs::file_status old = fs::status(file, code);
  if (code || !fs::is_regular_file(old)) return {};
  const fs::perms wider = (fs::perms::group_all | fs::perms::others_all) & ~old.permissions();
  const fs::file_status created = fs::status(temporary, code);
  if (code) return fail(code.message());
  if ((created.permissions() & wider) == fs::perms::none) return {};
  fs::permissions(temporary, wider, fs::perm_options::remove, code);
  if (code) return fail(code.message());
  return {};
}

}  // namespace

Status replace_file(const fs::path& file, std::string_view content) {
  // An empty name has no folder to write into: the system's text for a missing file.
  if (file.empty()) return fail(std::generic_category().message(ENOENT));
  const fs::path temporary = temporary_beside(file);
  std::error_code ignored;
  {
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail(system_text(errno, "cannot create file"));
    // Before the first byte is written.
    if (Status kept = keep_as_private(temporary, file); !kept) {
      out.close();
      fs::remove(temporary, ignored);
      return kept;
    }
    errno = 0;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    const int write_error = errno;
    if (!out) {
      out.close();
      fs::remove(temporary, ignored);
      return fail(system_text(write_error, "cannot write file"));
    }
    out.close();
    if (!out) {
      const int close_error = errno;
      fs::remove(temporary, ignored);
      return fail(system_text(close_error, "cannot write file"));
    }
  }
  std::error_code code;
  fs::rename(temporary, file, code);
  if (code) {
    fs::remove(temporary, ignored);
    return fail(code.message());
  }
  return {};
}

}  // namespace quarn
