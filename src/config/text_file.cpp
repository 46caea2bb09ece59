/*
 * Converts paths to and from UTF-8 text, reads files as checked UTF-8 and parses JSON without
 * extensions. The reading and parsing functions return an error text, where an empty string means
 * success, and deliver their result through the reference parameter.
 */
#include "config/text_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quarn {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path path_from_text(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// A status query that fails, for instance for lack of permission, counts as not existing.
bool path_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

// The lead byte fixes how many bytes follow and the range allowed for the first of them. For C3
// A9, `more` is 1, A9 lies within 80 to BF, and `i` advances by 2.
bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < n) {
    const unsigned char b = at(i);
    if (b < 0x80) {
      ++i;
      continue;
    }
    int more;
    unsigned char lower = 0x80, upper = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      // Refuses overlong forms: E0 80 80 would encode a character that fits in fewer bytes. F0
      // below 90 is the same case, and F4 above 8F would pass U+10FFFF.
      if (b == 0xE0) lower = 0xA0;
      if (b == 0xED) upper = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      if (b == 0xF0) lower = 0x90;
      if (b == 0xF4) upper = 0x8F;
    } else {
      return false;
    }
    // A lone C3 at the end gives 0 + 1 >= 1 and is refused before `at` could read past the text.
    if (i + static_cast<std::size_t>(more) >= n) return false;  // cut short
    for (int k = 1; k <= more; ++k) {
      const unsigned char c = at(i + static_cast<std::size_t>(k));
      if (c < lower || c > upper) return false;
      // The narrowed range applies to the first following byte only.
      lower = 0x80;
      upper = 0xBF;
    }
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

namespace {

std::string errno_text(int error, const char* fallback) {
  return error != 0 ? std::generic_category().message(error) : std::string(fallback);
}

}  // namespace

std::string read_utf8_file(const fs::path& path, std::string& text) {
  text.clear();
  std::error_code ec;
  // A folder opens for reading on some systems; say what it is instead of a read error.
  if (fs::is_directory(path, ec)) return std::make_error_code(std::errc::is_a_directory).message();
  // Cleared so that a value left by an earlier call is not reported as the reason for this
  // failure.
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return errno_text(errno, "cannot open file");
  errno = 0;
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    text.clear();
    return errno_text(errno, "cannot read file");
  }
  if (!is_valid_utf8(text)) {
    text.clear();
    return "the file is not valid UTF-8 text";
  }
  return {};
}

std::string text_position(std::string_view text, std::size_t position) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < position && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string parse_strict_json(std::string_view text, Json& value) {
  // The parser would skip a UTF-8 byte-order mark; strict JSON has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    return "parse error at line 1, column 1: syntax error while parsing value - unexpected byte-order mark; "
           "expected '[', '{', or a literal";
  }
  try {
    // The last two arguments turn exceptions on and comment skipping off. When parsing throws, the
    // assignment never happens and `value` keeps its old content.
    value = Json::parse(text.begin(), text.end(), nullptr, true, false);
  } catch (const Json::exception& e) {  // also a number out of range (1e400)
    // Drop the library's "[json.exception.parse_error.101] " tag; keep its description.
    std::string message = e.what();
    if (const auto end = message.find("] "); message.rfind("[json.exception.", 0) == 0 && end != std::string::npos) {
      message.erase(0, end + 2);
    }
    return message;
  }
  return {};
}

}  // namespace quarn
