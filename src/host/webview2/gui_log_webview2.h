#pragma once

#include <filesystem>

namespace quarn::host::webview2 {

// A program of the graphical subsystem started from the desktop has no standard output or
// error: then both go to `folder`\quarn-gui.log (appended), where the diagnostic log and
// the tool's relayed lines can be read. Started from a console or with redirected
// handles, nothing changes.
void keep_output_in_log_when_detached(const std::filesystem::path& folder);

}  // namespace quarn::host::webview2
