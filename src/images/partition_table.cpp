/*
 * Reads a partition description in JSON and turns its "emmc" and "nand" sections into descriptor
 * lines for the interface. The path is checked, the description located, read and parsed, and the
 * collected lines are filtered before they are returned. Each stage stops at its first failure.
 * Progress and failures are also written to the caller's stream and flushed at once.
 */
#include "images/partition_table.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "text/strict_json.h"
#include "text/text_file.h"

namespace quarn {

namespace fs = std::filesystem;

namespace {

// Matched as an ending, so both "gpt.json" and "main_gpt.json" qualify.
constexpr std::string_view kDescriptionSuffix = "gpt.json";

bool ends_with_suffix(const std::string& name) { return name.ends_with(kDescriptionSuffix); }

// The final name component, ignoring trailing separators ("dir/" names "dir").
std::string final_name(fs::path path) {
  while (!path.empty() && !path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path_text(path.filename());
}

// Depth 0 is the path itself, depth 1 its direct entries in listing order; sub-folders
// are never entered and unreadable entries are skipped.
std::optional<fs::path> find_description(const std::string& dir_path) {
  const fs::path root = path_from_text(dir_path);
  // A path that itself ends in the suffix is taken by name alone, before the file system is asked
  // what it is.
  if (ends_with_suffix(final_name(root))) return root;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return std::nullopt;
  fs::directory_iterator it(root, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // The first match in listing order wins; that order is the file system's, not alphabetical.
    if (ends_with_suffix(path_text(it->path().filename()))) return it->path();
  }
  return std::nullopt;
}

// Searches the whole descriptor line, case-sensitively, so a match in the base_name or fs_type
// drops the partition just as one in its name does.
bool dropped(const std::string& descriptor) {
  return descriptor.find("gpt") != std::string::npos || descriptor.find("mbr") != std::string::npos ||
         descriptor.find("userdata") != std::string::npos;
}

// Escapes quotes, backslashes and the three common control characters for the console list; other
// bytes, UTF-8 included, pass through.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// The console line "[ERROR] " + text and the answer "Error: " + text.
Failure refuse(std::ostream& out, const std::string& text) {
  // The line is joined first and written in one insertion, then flushed so it shows immediately.
  out << ("[ERROR] " + text + "\n") << std::flush;
  return fail("Error: " + text);
}

}  // namespace

void extract_partitions(const Json& section, const std::string& dir_path, std::vector<std::string>& descriptors) {
  if (!section.is_object()) return;
  for (const auto& [name, entry] : section.items()) {
    if (!entry.is_object()) continue;
    const auto base = entry.find("base_name");
    // An entry without a textual base_name yields no line and no error.
    if (base == entry.end() || !base->is_string()) continue;
    const std::string& base_name = base->get_ref<const std::string&>();
    // With dir_path "/d" and base_name "boot", the image looked for is "/d/boot.img".
    const bool exists = path_exists(path_from_text(dir_path + "/" + base_name + ".img"));
    const auto fs_type = entry.find("fs_type");
    // A missing or non-text fs_type is written as the word null, so the line keeps its four parts.
    const std::string fs = fs_type != entry.end() && fs_type->is_string() ? fs_type->get<std::string>() : "null";
    // For example "boot_a - base_name: boot - exists: true - fs_type: ext4". A missing image
    // changes only the exists part; the partition is still listed.
    descriptors.push_back(name + " - base_name: " + base_name + " - exists: " + (exists ? "true" : "false") +
                          " - fs_type: " + fs);
  }
}

std::string format_descriptor_list(const std::vector<std::string>& descriptors) {
  if (descriptors.empty()) return "[]";
  std::string text = "[\n";
  // Each item ends in a comma, the last one too, which matches the console form.
  for (const std::string& d : descriptors) text += "    " + quoted(d) + ",\n";
  return text + "]";
}

Result<std::vector<std::string>> read_storage_partitions(const std::string& dir_path, std::ostream& out) {
  out << ("[INFO] Received directory path: " + dir_path + "\n") << std::flush;
  if (!path_exists(path_from_text(dir_path))) {
    out << ("[ERROR] Target path does not exist: " + dir_path + "\n") << std::flush;
    return fail("Error: Target path does not exist: " + dir_path);
  }

  const std::optional<fs::path> description = find_description(dir_path);
  if (!description) {
    // Written out here instead of through refuse(), because the console says "*gpt.json" while the
    // answer says "gpt.json".
    out << ("[ERROR] No *gpt.json file found under directory: " + dir_path + "\n") << std::flush;
    return fail("Error: No gpt.json file found under directory: " + dir_path);
  }
  const std::string file = path_text(*description);

  Result<std::string> text = read_utf8_file(*description);
  if (!text) return refuse(out, "Failed to read GPT file: " + file + ", reason: " + text.error());
  Result<Json> parsed = parse_strict_json(*text);
  if (!parsed) return refuse(out, "Failed to parse GPT file JSON: " + file + ", reason: " + parsed.error());
  const Json& table = *parsed;

  std::vector<std::string> descriptors;
  if (table.is_object()) {
    // The fixed order puts emmc partitions before nand ones. A missing section is skipped, and a
    // table that is not an object ends in the "No valid partitions" refusal below.
    for (const char* section : {"emmc", "nand"}) {
      if (auto it = table.find(section); it != table.end()) extract_partitions(*it, dir_path, descriptors);
    }
  }
  std::erase_if(descriptors, dropped);

  // Logged after filtering and before the empty check, so an empty result prints "[]" and then the
  // error.
  out << ("[INFO] All extracted partitions: " + format_descriptor_list(descriptors) + "\n") << std::flush;
  if (descriptors.empty()) return refuse(out, "No valid partitions found in GPT file: " + file);
  return descriptors;
}

}  // namespace quarn
