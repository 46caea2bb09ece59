#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "bridge/result.h"

namespace quarn {

inline constexpr const char* kSystemConfigDirectory = "/usr/lib/quarn-gui/configs";

// Picks the configuration directory for an executable at `executable`: `configs` beside
// it, then `../Resources/configs`, then the system location (with one warning line on
// `warnings` when none of them exists). "Failed to get executable path" or "Failed to get
// parent directory" when no candidate can be formed.
Result<std::filesystem::path> locate_config_directory(const std::optional<std::filesystem::path>& executable,
                                                      std::ostream& warnings);

// The process-wide configuration directory, found once from the running executable.
// Callers racing the first lookup wait for it. A failed lookup leaves it unset, so the
// next call tries again.
Result<std::filesystem::path> config_directory();

}  // namespace quarn
