/*
 * Opens the file for its attributes only and fills the stamp from two queries on the same handle,
 * so both describe one file even if the path is replaced in between.
 */
#include "platform/file_stamp.h"

#include <windows.h>

#include "platform/wide_text_windows.h"

namespace quarn::platform {
namespace {

std::int64_t ticks(LARGE_INTEGER value) { return value.QuadPart * 100; }  // 100 ns ticks

}  // namespace

Result<FileStamp> file_stamp(const std::filesystem::path& file) {
  // All three share modes let the open succeed beside programs that are writing or deleting the
  // file; the backup flag admits directories too.
  HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(system_error_text(GetLastError()));
  FILE_BASIC_INFO basic{};
  BY_HANDLE_FILE_INFORMATION identity{};
  const bool read = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
                    GetFileInformationByHandle(handle, &identity);
  // Kept before CloseHandle, which may change the last error; used only when a query failed.
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!read) return fail(system_error_text(error));
  FileStamp stamp;
  stamp.size = (std::uint64_t{identity.nFileSizeHigh} << 32) | identity.nFileSizeLow;
  stamp.modified_ns = ticks(basic.LastWriteTime);
  stamp.changed_ns = ticks(basic.ChangeTime);
  stamp.volume = identity.dwVolumeSerialNumber;
  stamp.file_id = (std::uint64_t{identity.nFileIndexHigh} << 32) | identity.nFileIndexLow;
  return stamp;
}

}  // namespace quarn::platform
