/*
 * Redirects the C streams and the Win32 standard handles to a log file when the process starts
 * with neither output nor error attached. The old log is set aside first, since Windows will not
 * rename a file the C runtime holds open.
 */
#include "host/webview2/gui_log_webview2.h"

#include <io.h>

#include <cstdio>
#include <system_error>

#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {
namespace {

// A handle can be present yet lead nowhere, so its file type is checked as well.
bool attached(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void set_aside_log_larger_than(const std::filesystem::path& log, const std::filesystem::path& previous,
                               std::uintmax_t limit) {
  std::error_code error;
  const auto size = std::filesystem::file_size(log, error);
  // A log of exactly `limit` bytes stays. Later errors are ignored: if the rename fails, the log
  // simply goes on growing.
  if (error || size <= limit) return;
  std::filesystem::remove(previous, error);
  std::filesystem::rename(log, previous, error);
}

void keep_output_in_log_when_detached(const std::filesystem::path& folder) {
  if (attached(STD_OUTPUT_HANDLE) || attached(STD_ERROR_HANDLE)) return;
  std::filesystem::path log = folder / "quarn-gui.log";
  // The runner copies every line of every run here.
  set_aside_log_larger_than(log, folder / "quarn-gui.previous.log", 16 * 1024 * 1024);
  if (!_wfreopen(log.c_str(), L"ab", stdout)) return;
  _wfreopen(log.c_str(), L"ab", stderr);
  std::setvbuf(stdout, nullptr, _IOLBF, 4096);
  // Unbuffered, so error text reaches the file even if the process ends abruptly.
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  // Children started with inherited handles (none today) would write there too.
  SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
  SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
}

}  // namespace quarn::host::webview2
