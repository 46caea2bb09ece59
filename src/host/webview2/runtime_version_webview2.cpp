/*
 * Compares dotted versions number by number, so that 110.0 ranks above 99.0, which a text
 * comparison would reverse.
 */
#include "host/webview2/runtime_version_webview2.h"

#include <vector>

namespace quarn::host::webview2 {
namespace {

// The dotted numbers at the start of `version`.
std::vector<unsigned long> numbers_of(std::wstring_view version) {
  std::vector<unsigned long> numbers;
  std::size_t at = 0;
  while (at < version.size() && version[at] >= L'0' && version[at] <= L'9') {
    unsigned long number = 0;
    while (at < version.size() && version[at] >= L'0' && version[at] <= L'9' && number < 1000000000UL)
      number = number * 10 + static_cast<unsigned long>(version[at++] - L'0');
    numbers.push_back(number);
    // A channel name ends the reading: "110.0.1587.40 beta" gives 110, 0, 1587, 40.
    if (at >= version.size() || version[at] != L'.') break;
    ++at;
  }
  return numbers;
}

}  // namespace

bool runtime_at_least(std::wstring_view version, std::wstring_view oldest) {
  std::vector<unsigned long> found = numbers_of(version);
  // Tested before the resize, which would turn an unreadable version into 0.0.0.0.
  if (found.empty()) return false;
  // Missing parts count as zero; otherwise the shorter 110.0 would rank below 110.0.0.0.
  found.resize(4, 0);
  std::vector<unsigned long> wanted = numbers_of(oldest);
  wanted.resize(4, 0);
  return found >= wanted;
}

}  // namespace quarn::host::webview2
