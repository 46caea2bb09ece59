#include "records/record_text.h"

#include "records/record_columns.h"
#include "records/record_time.h"
#include "text/decoding.h"

namespace quarn::records {
namespace {

// Hex of at most this many bytes goes into the note; a longer text is named by its length.
constexpr std::size_t kMaxNoteBytes = 512;

std::string hex_bytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  const std::size_t shown = std::min(bytes.size(), kMaxNoteBytes);
  for (std::size_t i = 0; i < shown; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (i > 0) out += ' ';
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  if (shown < bytes.size()) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// The longest prefix of valid UTF-8 `text` of at most `size` bytes that ends at a character.
std::string_view whole_characters(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

}  // namespace

std::string storable_text(std::string_view text) {
  const std::string decoded = decode_utf8_lossy(text);
  std::string out;
  out.reserve(decoded.size());
  for (char c : decoded) {
    if (c == '\0') {
      out += kNulStandIn;
    } else {
      out += c;
    }
  }
  if (out.size() > kMaxTextBytes) out = std::string(whole_characters(out, kMaxTextBytes));
  return out;
}

Json storable_record(Json record) {
  std::string notes;
  for (const Column& column : kRecordColumns) {
    const auto found = record.find(std::string(column.name));
    if (found == record.end() || !found->is_string()) continue;
    const std::string& given = found->get_ref<const std::string&>();
    if (column.kind == ColumnKind::Time) {
      if (!parse_iso(given)) *found = nullptr;
      continue;
    }
    std::string stored = storable_text(given);
    if (stored != given) {
      notes += " [" + std::string(column.name) + " as given: " + hex_bytes(given) + "]";
      *found = std::move(stored);
    }
  }
  if (!notes.empty()) {
    std::string last_error = record.value("last_error", std::string()) + notes;
    record["last_error"] = storable_text(last_error);
  }
  return record;
}

}  // namespace quarn::records
