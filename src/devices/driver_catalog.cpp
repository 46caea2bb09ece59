/*
 * Finds a driver catalogue row by its display name, ignoring the case of ASCII letters.
 */
#include "devices/driver_catalog.h"

namespace quarn {

namespace {

// Independent of the locale, and the bytes of multi-byte UTF-8 characters pass through unchanged.
char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

const DriverCatalogEntry* find_catalog_entry(std::string_view name) {
  for (const DriverCatalogEntry& entry : kDriverCatalog) {
    if (ascii_equal_ignoring_case(entry.name, name)) return &entry;
  }
  return nullptr;
}

}  // namespace quarn
