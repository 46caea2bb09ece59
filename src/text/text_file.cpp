/*
 * Converts paths to and from UTF-8 text and reads whole files, where a read yields either strict
 * UTF-8 text or a description of the step that failed.
 */
#include "text/text_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "text/utf8.h"

namespace quarn {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path path_from_text(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

bool path_exists(const fs::path& path) {
  // With ec passed, a lookup that fails, say for lack of permission, answers false instead of
  // throwing.
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

std::string system_text(int error, const char* fallback) {
  return error != 0 ? std::generic_category().message(error) : std::string(fallback);
}

Result<std::string> read_utf8_file(const fs::path& path) {
  std::error_code ec;
  // A folder opens for reading on some systems; say what it is instead of a read error.
  if (fs::is_directory(path, ec)) return fail(std::make_error_code(std::errc::is_a_directory).message());
  // Cleared so that system_text cannot report a value left by an earlier call; if the open sets
  // none, the fallback text is used.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail(system_text(errno, "cannot open file"));
  errno = 0;
  std::string text(std::istreambuf_iterator<char>(file), {});
  if (file.bad()) return fail(system_text(errno, "cannot read file"));
  if (!is_valid_utf8(text)) return fail("the file is not valid UTF-8 text");
  return text;
}

}  // namespace quarn
