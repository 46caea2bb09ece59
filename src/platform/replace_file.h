#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quarn::platform {

// Writes `content` to a new temporary file in the folder of `file` and renames it to
// `file`, replacing what was there: a reader sees the old file or the whole new one. The
// folder is not created. "" on success, otherwise the system's description of the
// failure; the temporary file never stays behind and a failure leaves `file` as it was.
std::string replace_file(const std::filesystem::path& file, std::string_view content);

}  // namespace quarn::platform
