#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// One entry of `pnputil /enum-drivers`; fields stay empty until their line is seen.
struct DriverStoreRecord {
  std::string published_name;
  std::string original_name;
  std::string provider_name;
  std::string class_name;
  std::string class_guid;
  std::string driver_version;
  std::string signer_name;
};

// Reads the decoded listing with its English or Simplified Chinese labels. A
// "Published Name" line opens a record; lines before the first one, lines without a
// colon and unknown labels are ignored.
class DriverStoreParser {
 public:
  static std::vector<DriverStoreRecord> parse(std::string_view text);
};

}  // namespace quarn
