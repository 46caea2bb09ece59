#pragma once

// Temporary folders and files for every C++ suite, on every platform.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace quarn::testing {

// A folder of its own for one test, removed afterwards. `write` puts a file below it.
class TempDir {
 public:
  // `hint` goes into the name, for a reader of the temporary folder.
  explicit TempDir(const std::string& hint = "test") {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // A fresh name: creating an existing folder answers false, so a clash tries again.
    do {
      path_ = base / ("quarn-" + hint + "-" + std::to_string(random()) + std::to_string(random()));
    } while (!std::filesystem::create_directories(path_));
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // `relative` is UTF-8.
  std::filesystem::path write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// Writes the bytes, creating the folders above; `executable` lets the owner run it.
inline void write_file(const std::filesystem::path& path, const std::string& content, bool executable = false) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  using std::filesystem::perms;
  std::filesystem::permissions(
      path, executable
                ? perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec
                : perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `relative` is UTF-8 text: a plain std::string would be read in the ANSI code page on Windows.
inline std::filesystem::path TempDir::write(const std::string& relative, const std::string& content) const {
  std::filesystem::path file = path_ / std::u8string(relative.begin(), relative.end());
  write_file(file, content);
  return file;
}

}  // namespace quarn::testing
