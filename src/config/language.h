#pragma once

#include <filesystem>
#include <string>

namespace quarn {

// user_language.json in the per-user configuration folder named by the application
// identifier. Throws std::runtime_error("failed to get config dir") when the system
// cannot name that folder.
std::filesystem::path language_file_path();

struct LanguageAnswer {
  bool ok = false;
  std::string text;  // the language code, or the fault's description
};

// The stored language, "en" when the file does not exist.
LanguageAnswer load_language(const std::filesystem::path& file);

// Stores {"lang":...} by writing a temporary file beside `file` and renaming it over the
// old one, so a crash or a full disk never leaves a half-written file. "" on success,
// otherwise the fault's description.
std::string save_language(const std::filesystem::path& file, const std::string& lang);

// The compact file content for `lang`.
std::string language_file_content(const std::string& lang);

// Reads a language record: one object with exactly one string member `lang` (others
// ignored), nothing after it but white space. Empty `error` on success.
void parse_language_setting(std::string_view text, std::string& lang, std::string& error);

}  // namespace quarn
