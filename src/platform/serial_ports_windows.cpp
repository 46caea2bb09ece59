#include <windows.h>

#include <vector>

#include "platform/serial_ports.h"
#include "platform/wide_text_windows.h"

namespace quarn::platform {

// The serial port drivers list every port present under SERIALCOMM: value name the
// device, value data the port name ("COM3"). The key is absent when no port exists.
Result<std::vector<std::string>> enumerate_serial_ports() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key);
  if (status == ERROR_FILE_NOT_FOUND) return names;
  if (status != ERROR_SUCCESS) {
    return fail("cannot open the serial port list: " + system_error_text(static_cast<unsigned long>(status)));
  }
  DWORD longest_name = 0;
  DWORD longest_data = 0;
  status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest_name,
                            &longest_data, nullptr, nullptr);
  if (status != ERROR_SUCCESS) {
    RegCloseKey(key);
    return fail("cannot read the serial port list: " + system_error_text(static_cast<unsigned long>(status)));
  }
  std::vector<wchar_t> name(longest_name + 1);
  std::vector<BYTE> data(longest_data + sizeof(wchar_t));
  for (DWORD index = 0;; ++index) {
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    status = RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type, data.data(), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status == ERROR_MORE_DATA) {
      // A value added since the sizes were read: grow and read the same index again.
      name.resize(name.size() * 2);
      data.resize(data.size() * 2);
      --index;
      continue;
    }
    if (status != ERROR_SUCCESS) {
      RegCloseKey(key);
      return fail("cannot read the serial port list: " + system_error_text(static_cast<unsigned long>(status)));
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    std::wstring port(reinterpret_cast<const wchar_t*>(data.data()), data_size / sizeof(wchar_t));
    while (!port.empty() && port.back() == L'\0') port.pop_back();  // stored with or without its terminator
    names.push_back(to_utf8(port));
  }
  RegCloseKey(key);
  return names;
}

}  // namespace quarn::platform
