#pragma once

// Paths as text and whole-file reading, shared by the configuration loader, the language
// file and the partition table reader.

#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/result.h"

namespace quarn {

// A path as UTF-8 text in the platform's usual form (what console lines and errors show).
std::string path_text(const std::filesystem::path& path);

// The path named by UTF-8 text (JSON strings, command arguments).
std::filesystem::path path_from_text(std::string_view text);

// True when the file system yields metadata for the path, following links.
bool path_exists(const std::filesystem::path& path);

// The system's description of an errno value, or `fallback` when there is none (0).
std::string system_text(int error, const char* fallback);

// The whole file as UTF-8 text, or the description of the fault (the system's text, or
// that the bytes are not UTF-8).
Result<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace quarn
