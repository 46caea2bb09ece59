#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quarn::testing {

// Temporary folders, files and the tool processes that tests look at.

// A folder of its own for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& content, bool executable = false) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Processes named like the tool that run now ("pid: command line" each), for messages of
// tests that expect none.
inline std::string running_tools() {
  std::string found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::string comm, cmdline;
    try {  // a process may end while it is looked at
      comm = read_file(entry.path() / "comm");
      cmdline = read_file(entry.path() / "cmdline");
    } catch (const std::exception&) {
      continue;
    }
    if (comm != "quarn\n") continue;
    for (char& c : cmdline) c = c == '\0' ? ' ' : c;
    found += entry.path().filename().string() + ": " + cmdline + "\n";
  }
  return found;
}

}  // namespace quarn::testing
