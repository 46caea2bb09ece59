#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "bridge/result.h"
#include "platform/odbc.h"

namespace quarn::records {

// How often a running station's sender tells the line it is there, and how long a silent
// station still counts as online.
inline constexpr std::chrono::seconds kHeartbeatInterval{30};
inline constexpr std::chrono::seconds kOfflineAfter{120};

// One row per station in `station_heartbeat` beside `burn_records`, replaced at each beat:
// when it was last seen (the server's clock, so stations' clocks do not matter) and how
// many records wait to be uploaded there.
struct Heartbeat {
  std::string station;
  std::int64_t waiting = 0;
  std::string app_version;
};

// Creates the table when absent, and the index the line's queries range over (records by
// start time); an account that may not create keeps working once IT has made them.
Status ensure_line_tables(platform::OdbcConnection& connection);
Status write_heartbeat(platform::OdbcConnection& connection, const Heartbeat& beat);

// The statements `ensure_line_tables` runs (also in docs/records.sql).
std::string line_tables_sql();

}  // namespace quarn::records
