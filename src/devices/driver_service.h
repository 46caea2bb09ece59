#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "devices/driver_catalog.h"
#include "devices/driver_store_parser.h"

namespace quarn {

// Records of the decoded pnputil listing; the command failure "pnputil output is empty"
// when nothing but white space is left.
Result<std::vector<DriverStoreRecord>> parse_driver_store_output(std::string_view decoded);

// Runs `pnputil /enum-drivers` and parses its standard output (exit code and standard
// error are not looked at).
Result<std::vector<DriverStoreRecord>> enumerate_driver_store();

// Display name -> installed version ("" when absent), one entry per catalogue row in
// catalogue order. "{name} is installed" lines go to `out`.
Json build_driver_inventory(const std::vector<DriverStoreRecord>& records, std::ostream& out);

enum class DriverOperation { Install, Uninstall };

// A folder, the platform separator, then the catalogue path unchanged. The folder is the
// working directory when the file is there, else the executable's folder when it is there
// (the drivers are installed beside the application, which a shortcut may start in another
// folder), else the working directory again, so that a missing file is reported where the
// user looked first.
std::string resolve_driver_path(const std::filesystem::path& working_directory,
                                const std::optional<std::filesystem::path>& executable_directory,
                                std::string_view relative);

// Runs what the catalogue row named `name` gives for `operation`: batch scripts through
// `cmd.exe /C` in a console of their own without waiting, the installer program to its
// end, judged by its exit code. Diagnostic lines go to `out`.
Status manage_driver(const std::string& name, DriverOperation operation, std::ostream& out);

}  // namespace quarn
