/*
 * Words the reasons why the application cannot start and reports the chosen one to the user. The
 * text functions only build strings: a language that begins with "zh" gets Chinese, any other
 * English. The caller passes the finished text to report_start_failure, which writes it to the log
 * and the debugger output before it may block in a message box.
 */
#include "host/webview2/start_failure_webview2.h"

#include <cstdio>
#include <cstdlib>

#include "base/diagnostic_logger.h"
#include "platform/wide_text_windows.h"

namespace quarn::host::webview2 {
namespace {

constexpr const char* kRuntimeAddress = "https://developer.microsoft.com/microsoft-edge/webview2/";

// substr cuts to what is there, so an empty or one-letter language is no error and means English;
// "zh-CN" matches.
bool chinese(std::string_view language) { return language.substr(0, 2) == "zh"; }

// "0x" and eight digits take 11 characters with the terminator, which fits in 16. E_ACCESSDENIED,
// for example, gives 0x80070005.
std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

}  // namespace

std::string environment_failure_text(HRESULT result, std::string_view language) {
  // The code environment creation returns when no runtime is installed. The user can mend that, so
  // the text gives the download address rather than the number.
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    if (chinese(language))
      return std::string("Quarn 需要 Microsoft Edge WebView2 Runtime，但这台电脑上没有安装。请从 ") + kRuntimeAddress +
             " 下载并安装 Evergreen 版本的 WebView2 Runtime，然后重新启动 Quarn。";
    return std::string(
               "Quarn needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer. Download "
               "the Evergreen WebView2 Runtime from ") +
           kRuntimeAddress + ", install it and start Quarn again.";
  }
  if (result == E_ACCESSDENIED) {
    if (chinese(language))
      return "Microsoft Edge WebView2 Runtime 拒绝启动（访问被拒绝，" + hex(result) +
             "）。请确认 Quarn 的数据文件夹可写，且没有另一个以其他用户身份运行的 Quarn。";
    return "The Microsoft Edge WebView2 Runtime refused to start (access denied, " + hex(result) +
           "). Make sure Quarn's data folder is writable and that no other Quarn runs as another user.";
  }
  if (chinese(language)) return "Microsoft Edge WebView2 Runtime 无法启动（错误 " + hex(result) + "）。";
  return "The Microsoft Edge WebView2 Runtime could not start (error " + hex(result) + ").";
}

// Makes no comparison of its own: the caller must already know that `found` is too old.
std::string runtime_update_text(std::string_view found, std::string_view needed, std::string_view language) {
  if (chinese(language))
    return "Quarn 需要更新 Microsoft Edge WebView2 Runtime：这台电脑上的版本是 " + std::string(found) + "，Quarn 需要 " +
           std::string(needed) + " 或更高版本。请从 " + kRuntimeAddress +
           " 下载并安装 Evergreen 版本的 WebView2 Runtime 以更新它，然后重新启动 Quarn。";
  return "Quarn needs an update of the Microsoft Edge WebView2 Runtime: this computer has version " +
         std::string(found) + ", Quarn needs " + std::string(needed) + " or later. Download the Evergreen WebView2 " +
         "Runtime from " + kRuntimeAddress + ", install it to update and start Quarn again.";
}

// `cause` lands in mid-sentence with a full stop added after it, so it should come without one, as
// the texts of load_runtime_loader do.
std::string loader_failure_text(std::string_view cause, std::string_view language) {
  if (chinese(language)) return "Quarn 的安装不完整：" + std::string(cause) + "。请重新安装 Quarn。";
  return "Quarn's installation is incomplete: " + std::string(cause) + ". Install Quarn again.";
}

std::string data_folder_failure_text(const std::filesystem::path& folder, std::string_view cause,
                                     std::string_view language) {
  // Goes through the wide form because path::string() would convert to the active code page, which
  // may lack characters of the folder's name.
  std::string where = platform::to_utf8(folder.wstring());
  if (chinese(language)) return "Quarn 无法使用它的数据文件夹 " + where + "：" + std::string(cause);
  return "Quarn cannot use its data folder " + where + ": " + std::string(cause);
}

void report_start_failure(const std::string& text) {
  log(LogLevel::Error, "host", text);
  OutputDebugStringW(platform::to_wide("quarn-gui: " + text + "\n").c_str());
  // Only the variable's presence counts, so a value of 0 also suppresses the box. An unattended
  // run would otherwise wait in it for a click.
  if (std::getenv("QUARN_HOST_NO_MESSAGE_BOX")) return;
  MessageBoxW(nullptr, platform::to_wide(text).c_str(), L"Quarn", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace quarn::host::webview2
