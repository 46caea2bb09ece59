#pragma once

#include <filesystem>
#include <string_view>

#include "bridge/result.h"

namespace quarn {

// Writes `content` to a new temporary file in the folder of `file` and renames it to
// `file`, replacing what was there: a reader sees the old file or the whole new one. The
// folder is not created. A failure answers the system's description; the temporary file
// never stays behind and `file` stays as it was. A replaced file's group and others get no
// permission they did not have.
Status replace_file(const std::filesystem::path& file, std::string_view content);

}  // namespace quarn
