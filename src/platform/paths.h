#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bridge/result.h"

namespace quarn::platform {

// The absolute path of the running executable, or nothing when the system cannot say.
std::optional<std::filesystem::path> executable_path();

// The per-user configuration folder of the operating system (the roaming
// application-data folder on Windows, $XDG_CONFIG_HOME or ~/.config on Linux), or
// nothing when it cannot be named.
std::optional<std::filesystem::path> user_config_root();

// The per-user data folder ($XDG_DATA_HOME or ~/.local/share on Linux, local
// application data on Windows), for the window host's persistent storage.
std::optional<std::filesystem::path> user_data_root();

// Opens a folder in the desktop's file manager without waiting ("explorer" on Windows,
// xdg-open on Linux); the system's description when it cannot be started.
Status open_in_file_manager(const std::filesystem::path& folder);

// The platform's name as the interface sees it ("Windows", "Linux").
std::string platform_name();

}  // namespace quarn::platform
