#pragma once

// Whole-file reading and strict JSON parsing shared by the configuration loader, the
// language file and the partition table reader.

#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/json.h"

namespace quarn {

// A path as UTF-8 text in the platform's usual form (what console lines and errors show).
std::string path_text(const std::filesystem::path& path);

// The path named by UTF-8 text (JSON strings, command arguments).
std::filesystem::path path_from_text(std::string_view text);

// True when the file system yields metadata for the path, following links.
bool path_exists(const std::filesystem::path& path);

bool is_valid_utf8(std::string_view bytes);

// Reads the whole file as UTF-8 text. "" on success, otherwise the description of the
// fault (the system's text, or that the bytes are not UTF-8).
std::string read_utf8_file(const std::filesystem::path& path, std::string& text);

// Parses one strict JSON value: nothing but white space around it, no comments, no
// trailing commas, no byte-order mark. "" on success, otherwise the parser's description
// with line and column.
std::string parse_strict_json(std::string_view text, Json& value);

// "line L, column C" of the byte offset `position` (columns count bytes from 1).
std::string text_position(std::string_view text, std::size_t position);

}  // namespace quarn
