/*
 * Combines the environment with a saved JSON file into the records' settings, and writes that
 * file. Loading has no failure to report: each value falls back on its own, from the environment
 * to the file to a default. Saving refuses a connection with a password, and the answer for the
 * page strips one that came from the environment.
 */
#include "records/records_settings.h"

#include <cstdlib>
#include <system_error>

#include "base/app_identity.h"
#include "platform/host_name.h"
#include "platform/odbc.h"
#include "platform/paths.h"
#include "text/replace_file.h"
#include "text/strict_json.h"
#include "text/text_file.h"

namespace quarn::records {
namespace fs = std::filesystem;
namespace {

// Also accepts the null left by a missing or unreadable file, so the loader needs no separate path
// for it.
std::string saved_text(const Json& saved, const char* key) {
  if (saved.is_object() && saved.contains(key) && saved[key].is_string()) return saved[key].get<std::string>();
  return {};
}

}  // namespace

std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return std::nullopt;
  // Copied at once, because a later change to the environment may invalidate the pointer.
  return std::string(value);
}

Result<fs::path> records_settings_path() {
  const std::optional<fs::path> root = platform::user_config_root();
  if (!root) return fail("failed to get config dir");
  return *root / kAppIdentifier / "records_settings.json";
}

RecordsSettings load_records_settings(const fs::path& file) {
  Json saved;
  if (path_exists(file)) {
    if (Result<std::string> text = read_utf8_file(file)) {
      if (Result<Json> parsed = parse_strict_json(*text)) saved = std::move(*parsed);
    }
  }
  RecordsSettings settings;
  // With QUARN_STATION set to B7 and A1 saved, the result is B7 marked `from_system`; saving
  // another name changes nothing while the variable is set.
  if (auto station = environment_value("QUARN_STATION")) {
    settings.station = {*station, true};
  } else {
    std::string value = saved_text(saved, "station");
    // An empty saved name counts as none and gives way to the host's name.
    settings.station = {value.empty() ? platform::host_name() : value, false};
  }
  if (auto connection = environment_value("QUARN_RECORDS_ODBC")) {
    settings.connection = {*connection, true};
  } else {
    settings.connection = {saved_text(saved, "connection"), false};
  }
  return settings;
}

Status save_records_settings(const fs::path& file, const std::string& station, const std::string& connection) {
  // Checked before anything is written, so a refusal leaves the earlier file as it was.
  if (platform::connection_has_password(connection)) {
    return fail("the connection must not hold a password: enter it in the password field");
  }
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return fail(ec.message());
  // Built afresh, so any other member in the old file is dropped.
  Json saved = Json::object();
  saved["station"] = station;
  saved["connection"] = connection;
  return replace_file(file, saved.dump(2) + "\n");
}

Json settings_answer(const RecordsSettings& settings, bool has_password) {
  // A connection from the environment may hold a password; it is never shown.
  return Json{{"station", {{"value", settings.station.value}, {"from_system", settings.station.from_system}}},
              {"connection",
               {{"value", platform::connection_without_password(settings.connection.value)},
                {"from_system", settings.connection.from_system}}},
              {"has_password", has_password}};
}

}  // namespace quarn::records
