#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quarn {

// user_language.json in the per-user configuration folder named by the application
// identifier; "failed to get config dir" when the system cannot name that folder.
Result<std::filesystem::path> language_file_path();

// The stored language, "en" when the file does not exist; otherwise the fault's description.
Result<std::string> load_language(const std::filesystem::path& file);

// Stores {"lang":...} by writing a temporary file beside `file` and renaming it over the
// old one, so a crash or a full disk never leaves a half-written file. The fault's
// description when that fails.
Status save_language(const std::filesystem::path& file, const std::string& lang);

// The compact file content for `lang`.
std::string language_file_content(const std::string& lang);

// Reads a language record: one object with exactly one string member `lang` (others
// ignored), nothing after it but white space.
Result<std::string> parse_language_setting(std::string_view text);

}  // namespace quarn
