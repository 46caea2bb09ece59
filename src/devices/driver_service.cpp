/*
 * Lists the drivers in the Windows driver store, matches them against the catalogue and runs the
 * catalogue's install and uninstall programs. A scan goes from pnputil's decoded output through
 * the parser to an inventory keyed by display name. An operation goes from that name to a
 * catalogue row, then to a path and a process. Failures come back as DriverError texts.
 */
#include "devices/driver_service.h"

#include <system_error>

#include "platform/paths.h"
#include "platform/process.h"
#include "text/decoding.h"
#include "text/text_file.h"
#include "text/unicode_space.h"

namespace quarn {

namespace fs = std::filesystem;

// Trims first, so that output of nothing but white space is an error and cannot pass for a store
// without drivers.
Result<std::vector<DriverStoreRecord>> parse_driver_store_output(std::string_view decoded) {
  const std::string_view text = trim_unicode(decoded);
  if (text.empty()) return DriverError::command_failed("pnputil output is empty");
  return DriverStoreParser::parse(text);
}

Result<std::vector<DriverStoreRecord>> enumerate_driver_store() {
  const Result<platform::CompletedProcess> run = platform::run_to_completion("pnputil", {"/enum-drivers"});
  if (!run) return DriverError::command_failed(run.error());
  return parse_driver_store_output(decode_console_output(run->standard_output));
}

Json build_driver_inventory(const std::vector<DriverStoreRecord>& records, std::ostream& out) {
  Json inventory = Json::object();
  for (const DriverCatalogEntry& entry : kDriverCatalog) {
    const std::string name(entry.name);
    std::string version;
    for (const DriverStoreRecord& record : records) {
      // Both the INF name and the provider must match; the first such record gives the version,
      // and later ones are not looked at.
      if (ascii_equal_ignoring_case(record.original_name, entry.inf_name) &&
          ascii_equal_ignoring_case(record.provider_name, entry.provider)) {
        out << (name + " is installed\n") << std::flush;
        version = record.driver_version;
        break;
      }
    }
    inventory[name] = version;
  }
  return inventory;
}

namespace {

// Joins as text, so the catalogue's forward slashes stay as they are: on Windows, D:\app and
// drivers/x.bat give D:\app\drivers/x.bat.
std::string joined(const fs::path& folder, std::string_view relative) {
  return path_text(folder) + static_cast<char>(fs::path::preferred_separator) + std::string(relative);
}

// With the error code overload, a path that cannot be examined counts as no file instead of
// raising an exception.
bool is_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path_from_text(path), ec);
}

}  // namespace

std::string resolve_driver_path(const fs::path& working_directory, const std::optional<fs::path>& executable_directory,
                                std::string_view relative) {
  std::string in_working_directory = joined(working_directory, relative);
  if (is_file(in_working_directory) || !executable_directory) return in_working_directory;
  std::string beside_executable = joined(*executable_directory, relative);
  return is_file(beside_executable) ? beside_executable : in_working_directory;
}

Status manage_driver(const std::string& name, DriverOperation operation, std::ostream& out) {
  const DriverCatalogEntry* entry = find_catalog_entry(name);
  if (entry == nullptr) return DriverError::invalid_argument(name);

  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return DriverError::command_failed(ec.message());
  const bool install = operation == DriverOperation::Install;
  // Stays empty when the executable's path is unknown, which leaves the working directory as the
  // sole candidate.
  std::optional<fs::path> executable_directory;
  if (const std::optional<fs::path> executable = platform::executable_path()) executable_directory = executable->parent_path();
  const std::string path =
      resolve_driver_path(cwd, executable_directory, install ? entry->install_path : entry->uninstall_path);
  const std::string label = install ? "installer" : "uninstaller";

  if (entry->kind == InstallerKind::BatchScript) {
    out << ("Running Bat Script " + label + ": " + path + "\n") << std::flush;
    // Success here means that cmd.exe was started; the script's own exit code is not seen.
    const Status started = platform::start_detached("cmd.exe", {"/C", path}, true);
    if (!started) return DriverError::command_failed(started.error());
    return {};
  }

  out << ("Running " + label + ": " + path + "\n") << std::flush;
  // Waits for the program to end. No arguments are passed, and the catalogue's one Executable row
  // has the same path for both operations, so they differ only in the printed label.
  const Result<platform::CompletedProcess> run = platform::run_to_completion(path, {});
  if (!run) return DriverError::command_failed(run.error());
  if (run->exit_code == 0) return {};
  // Standard error is the whole detail, as the installer wrote it: decoded, not trimmed.
  return DriverError::command_failed(decode_console_output(run->standard_error));
}

}  // namespace quarn
