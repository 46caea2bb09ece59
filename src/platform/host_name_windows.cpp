/*
 * Reads the NetBIOS name and converts it to UTF-8.
 */
#include <windows.h>

#include "platform/host_name.h"
#include "platform/wide_text_windows.h"

namespace quarn::platform {

std::string host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // Goes in as the capacity with the terminator, comes back as the length without it.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return "station";
  return to_utf8(std::wstring_view(name, size));
}

}  // namespace quarn::platform
