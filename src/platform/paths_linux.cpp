/*
 * Answers the per-user folders from environment variables and the executable's path from procfs,
 * without checking that a folder exists or creating it.
 */
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/paths.h"
#include "platform/process.h"

namespace quarn::platform {
namespace {

std::optional<std::filesystem::path> from_environment(const char* name) {
  const char* value = std::getenv(name);
  // XDG: an empty or relative value is to be ignored.
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// `relative` must not begin with a slash, or the `/` operator would drop the home folder.
std::optional<std::filesystem::path> under_home(const char* relative) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  return std::filesystem::path(home) / relative;
}

}  // namespace

std::optional<std::filesystem::path> executable_path() {
  std::error_code error;
  // The error_code overload turns an unreadable link into nothing instead of an exception.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> user_config_root() {
  // With HOME=/home/u, XDG_CONFIG_HOME=/cfg gives /cfg, while "cfg" or unset gives
  // /home/u/.config.
  if (auto path = from_environment("XDG_CONFIG_HOME")) return path;
  return under_home(".config");
}

std::optional<std::filesystem::path> user_data_root() {
  if (auto path = from_environment("XDG_DATA_HOME")) return path;
  return under_home(".local/share");
}

Status open_in_file_manager(const std::filesystem::path& folder) {
  // Having no slash, the name is looked up on PATH; success means only that xdg-open started.
  return start_detached("xdg-open", {folder.string()}, false);
}

std::string platform_name() { return "Linux"; }

}  // namespace quarn::platform
