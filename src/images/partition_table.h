#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn {

// Finds the *gpt.json description at or directly below `dir_path`, and answers one
// descriptor line per usable partition ("NAME - base_name: B - exists: E - fs_type: F"),
// or an "Error: ..." text. Console lines go to `out`.
Result<std::vector<std::string>> read_storage_partitions(const std::string& dir_path, std::ostream& out);

// Appends the descriptors of one storage section; nothing when it is not an object.
void extract_partitions(const Json& section, const std::string& dir_path, std::vector<std::string>& descriptors);

// The multi-line list form of the console: "[\n    \"a\",\n]" or "[]".
std::string format_descriptor_list(const std::vector<std::string>& descriptors);

}  // namespace quarn
