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

// Records of the decoded pnputil listing; CommandFailed("pnputil output is empty") when
// nothing but white space is left.
std::optional<DriverError> parse_driver_store_output(std::string_view decoded, std::vector<DriverStoreRecord>& records);

// Runs `pnputil /enum-drivers` and parses its standard output (exit code and standard
// error are not looked at).
std::optional<DriverError> enumerate_driver_store(std::vector<DriverStoreRecord>& records);

// Display name -> installed version ("" when absent), one entry per catalogue row in
// catalogue order. "{name} is installed" lines go to `out`.
Json build_driver_inventory(const std::vector<DriverStoreRecord>& records, std::ostream& out);

enum class DriverOperation { Install, Uninstall };

// The working directory, the platform separator, then the catalogue path unchanged.
std::string resolve_driver_path(const std::filesystem::path& working_directory, std::string_view relative);

// Runs what the catalogue row named `name` gives for `operation`: batch scripts through
// `cmd.exe /C` in a console of their own without waiting, the installer program to its
// end, judged by its exit code. Diagnostic lines go to `out`.
std::optional<DriverError> manage_driver(const std::string& name, DriverOperation operation, std::ostream& out);

}  // namespace quarn
