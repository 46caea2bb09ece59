/*
 * Turns a pnputil listing into records in one pass over its lines. The line with the published
 * name closes the record before it and opens the next; the lines that follow fill the open record
 * through a table that maps a label in either language to a field. The last record has no line
 * after it to close it, so it is stored after the loop.
 */
#include "devices/driver_store_parser.h"

#include "text/unicode_space.h"

namespace quarn {

namespace {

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

std::vector<DriverStoreRecord> DriverStoreParser::parse(std::string_view text) {
  std::vector<DriverStoreRecord> records;
  DriverStoreRecord current;
  bool open = false;
  std::size_t pos = 0;
  // The test includes text.size() so that a last line without LF is handled; pos then becomes size
  // + 1 and the loop ends.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    if (raw.ends_with('\r')) raw.remove_suffix(1);
    const std::string_view line = trim_unicode(raw);
    if (line.empty()) continue;

    const std::size_t colon = line.find(':');
    // Matched by prefix and before the colon check, so such a line opens a record even without a
    // colon, leaving its published name empty.
    if (line.starts_with(kPublishedName.english) || line.starts_with(kPublishedName.chinese)) {
      if (open) records.push_back(std::move(current));
      current = DriverStoreRecord{};
      open = true;
      if (colon != std::string_view::npos) current.published_name = trim_unicode(line.substr(colon + 1));
      continue;
    }
    if (!open || colon == std::string_view::npos) continue;
    // Split at the first colon only: "Signer Name: A: B" gives the key "Signer Name" and the value
    // "A: B".
    const std::string_view key = trim_unicode(line.substr(0, colon));
    const std::string_view value = trim_unicode(line.substr(colon + 1));
    for (const Label& label : kFieldLabels) {
      if (key == label.english || key == label.chinese) {
        // A label repeated within one record overwrites the earlier value.
        current.*label.field = value;
        break;
      }
    }
  }
  if (open) records.push_back(std::move(current));
  return records;
}

}  // namespace quarn
