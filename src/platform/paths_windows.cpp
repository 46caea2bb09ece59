#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/wide_text_windows.h"

namespace quarn::platform {
namespace {

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
  wchar_t* found = nullptr;
  HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &found);
  std::optional<std::filesystem::path> path;
  if (SUCCEEDED(result) && found != nullptr && found[0] != L'\0') path = std::filesystem::path(found);
  CoTaskMemFree(found);  // also owed on failure
  return path;
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    // A full buffer means the path was cut short: try again with more room.
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::filesystem::path> user_config_root() { return known_folder(FOLDERID_RoamingAppData); }

std::optional<std::filesystem::path> user_data_root() { return known_folder(FOLDERID_LocalAppData); }

Status open_in_file_manager(const std::filesystem::path& folder) {
  // Explorer reads forward slashes as switches: hand it the native form.
  std::filesystem::path native = folder;
  native.make_preferred();
  return start_detached("explorer", {to_utf8(native.native())}, false);
}

std::string platform_name() { return "Windows"; }

}  // namespace quarn::platform
