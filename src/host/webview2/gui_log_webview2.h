#pragma once

#include <cstdint>
#include <filesystem>

namespace quarn::host::webview2 {

// A program of the graphical subsystem started from the desktop has no standard output or
// error: then both go to `folder`\quarn-gui.log (appended), where the diagnostic log and
// the tool's relayed lines can be read. Started from a console or with redirected
// handles, nothing changes.
void keep_output_in_log_when_detached(const std::filesystem::path& folder);

// Moves `log` to `previous` (replacing it) when `log` is larger than `limit` bytes, so a log
// that every run appends to stays bounded across restarts. A missing log is left alone.
void set_aside_log_larger_than(const std::filesystem::path& log, const std::filesystem::path& previous,
                               std::uintmax_t limit);

}  // namespace quarn::host::webview2
