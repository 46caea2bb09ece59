/*
 * Turns the filters and default path handed to a file dialog into the form the dialog uses.
 * Filters are normalised one by one, and default_extension() reads the result, so dialog_filters()
 * has to run first. The starting folder is worked out separately, by asking the file system.
 */
#include "host/dialog_rules.h"

#include <filesystem>
#include <system_error>

namespace quarn::host {
namespace {

// One prefix is removed: "*.tar.gz" gives "tar.gz", while "." or "*." leaves nothing and so
// becomes "*".
std::string bare_extension(std::string extension) {
  if (extension.starts_with("*.")) {
    extension.erase(0, 2);
  } else if (extension.starts_with(".")) {
    extension.erase(0, 1);
  }
  return extension.empty() ? "*" : extension;
}

// Paths are UTF-8 text in the host; the file system's own form may differ (Windows).
std::filesystem::path path_of(const std::string& text) { return std::u8string(text.begin(), text.end()); }
std::string text_of(const std::filesystem::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string pattern_of(const std::string& extension) { return extension == "*" ? "*" : "*." + extension; }

}  // namespace

std::vector<FileFilter> dialog_filters(const std::vector<FileFilter>& filters) {
  std::vector<FileFilter> offered;
  for (const FileFilter& given : filters) {
    FileFilter filter{given.name, {}};
    for (const std::string& extension : given.extensions) {
      std::string bare = bare_extension(extension);
      if (bare == "*") {
        // Assigning drops the extensions collected so far: "img", "*", "bin" ends as "*" alone.
        filter.extensions = {"*"};
        break;
      }
      filter.extensions.push_back(std::move(bare));
    }
    if (filter.extensions.empty()) continue;
    if (filter.name.empty()) {
      for (const std::string& extension : filter.extensions) {
        if (!filter.name.empty()) filter.name += ", ";
        filter.name += pattern_of(extension);
      }
    }
    offered.push_back(std::move(filter));
  }
  return offered;
}

std::string default_extension(const std::vector<FileFilter>& filters) {
  if (filters.empty() || filters.front().extensions.empty()) return "";
  const std::string& first = filters.front().extensions.front();
  return first == "*" ? "" : first;
}

DialogStart dialog_start(const std::string& default_path) {
  if (default_path.empty()) return {};
  std::error_code error;
  std::filesystem::path path = path_of(default_path);
  // The error_code overload reports a failed lookup, such as a folder without search permission,
  // through `error` instead of throwing.
  auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return {};
  if (std::filesystem::is_directory(status)) return {default_path, ""};
  // "/data/disk.img" splits into folder "/data" and file "disk.img".
  return {text_of(path.parent_path()), text_of(path.filename())};
}

}  // namespace quarn::host
