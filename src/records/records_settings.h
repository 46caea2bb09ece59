#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bridge/json.h"
#include "bridge/result.h"

namespace quarn::records {

// A setting's value and whether the environment set it (then the settings page shows it
// read-only).
struct SettingValue {
  std::string value;
  bool from_system = false;
};

struct RecordsSettings {
  SettingValue station;     // QUARN_STATION, else the saved one, else the host's name
  SettingValue connection;  // QUARN_RECORDS_ODBC, else the saved one; empty: no central database
};

// The name under which the connection's password sits in the OS credential store.
inline constexpr const char* kPasswordSecret = "records-connection-password";

// A variable of the environment that is set and not empty: what the system (IT) sets
// wins over the station's own choice.
std::optional<std::string> environment_value(const char* name);

// records_settings.json beside user_language.json.
Result<std::filesystem::path> records_settings_path();

// The saved settings overlaid by the environment. A file that cannot be read counts as
// empty (the defaults), so a bad file never stops the records.
RecordsSettings load_records_settings(const std::filesystem::path& file);
// Saves {station, connection}. A connection that holds a password is refused: passwords
// go to the credential store, never into a file.
Status save_records_settings(const std::filesystem::path& file, const std::string& station,
                             const std::string& connection);

// The answer of get_records_settings: {station:{value,from_system}, connection:{...}, has_password}.
Json settings_answer(const RecordsSettings& settings, bool has_password);

}  // namespace quarn::records
