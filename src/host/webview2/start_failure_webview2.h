#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// What the user reads when the window host cannot start: the environment refused with
// `result` (HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): no runtime installed), in the
// interface language `language` ("zh-CN" or "zh…": Chinese; anything else: English).
std::string environment_failure_text(HRESULT result, std::string_view language);
// The installed runtime (version `found`) is older than the engine needs (`needed`).
std::string runtime_update_text(std::string_view found, std::string_view needed, std::string_view language);
// The loader beside the executable is missing or broken (`cause` says which).
std::string loader_failure_text(std::string_view cause, std::string_view language);
// The per-user data folder `folder` cannot be made or written.
std::string data_folder_failure_text(const std::filesystem::path& folder, std::string_view cause,
                                     std::string_view language);

// Tells the user and the diagnostics why the host cannot start: the diagnostic log, the
// debugger output and a message box. The environment variable QUARN_HOST_NO_MESSAGE_BOX
// (any value) leaves the box out, for tests that have no one to close it.
void report_start_failure(const std::string& text);

}  // namespace quarn::host::webview2
