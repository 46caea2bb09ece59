#include "devices/driver_store_parser.h"

#include <cstdint>
#include <optional>

namespace quarn {

namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// The code point starting at `i` and its length; nullopt for a malformed sequence.
std::optional<std::pair<std::uint32_t, std::size_t>> decode_at(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return std::nullopt;
  std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return std::make_pair(cp, len);
}

// The start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
  return i;
}

struct Label {
  std::string_view english;
  std::string_view chinese;
  std::string DriverStoreRecord::*field;
};

const Label kPublishedName{"Published Name", "发布名称", &DriverStoreRecord::published_name};
const Label kFieldLabels[] = {
    {"Original Name", "原始名称", &DriverStoreRecord::original_name},
    {"Provider Name", "提供程序名称", &DriverStoreRecord::provider_name},
    {"Class Name", "类名称", &DriverStoreRecord::class_name},
    {"Class GUID", "类 GUID", &DriverStoreRecord::class_guid},
    {"Driver Version", "驱动程序版本", &DriverStoreRecord::driver_version},
    {"Signer Name", "签名者名称", &DriverStoreRecord::signer_name},
};

}  // namespace

std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto cp = decode_at(text, begin);
    if (!cp || !is_white_space(cp->first)) break;
    begin += cp->second;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = previous_start(text, end);
    auto cp = decode_at(text, start);
    if (!cp || start + cp->second != end || !is_white_space(cp->first)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::vector<DriverStoreRecord> DriverStoreParser::parse(std::string_view text) {
  std::vector<DriverStoreRecord> records;
  DriverStoreRecord current;
  bool open = false;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string_view line = trim_unicode(raw);
    if (line.empty()) continue;

    const std::size_t colon = line.find(':');
    if (line.starts_with(kPublishedName.english) || line.starts_with(kPublishedName.chinese)) {
      if (open) records.push_back(std::move(current));
      current = DriverStoreRecord{};
      open = true;
      if (colon != std::string_view::npos) current.published_name = trim_unicode(line.substr(colon + 1));
      continue;
    }
    if (!open || colon == std::string_view::npos) continue;
    const std::string_view key = trim_unicode(line.substr(0, colon));
    const std::string_view value = trim_unicode(line.substr(colon + 1));
    for (const Label& label : kFieldLabels) {
      if (key == label.english || key == label.chinese) {
        current.*label.field = value;
        break;
      }
    }
  }
  if (open) records.push_back(std::move(current));
  return records;
}

}  // namespace quarn
