#pragma once

#include <cstdint>
#include <string>

#include "bridge/json.h"
#include "bridge/result.h"
#include "platform/odbc.h"

namespace quarn::records {

// What the Line page reads from the central database. The counts follow the station's
// rule (records/station_yield.h) over the line's records: a board's first attempt in the
// shift may have been on another station; it counts for that one.

// One row per station seen in the last 24 hours (a record started, or a heartbeat):
// {"station", "last_started_at", "last_finished_at", "last_result", "work_order" (of its
// last record), "shift": counts since `shift_start` (an ISO text with offset), "waiting"
// (records waiting there, from its heartbeat, or null), "seen_at", "online" (a heartbeat in
// the last two minutes)}; by station name.
Result<Json> line_stations(platform::OdbcConnection& connection, const std::string& shift_start);

// A work order's totals across the line: the counts plus "stations", "first_started_at",
// "last_finished_at".
Result<Json> work_order_totals(platform::OdbcConnection& connection, const std::string& work_order);

// A station's last runs, newest first: {"run_id", "started_at", "finished_at", "work_order",
// "retry": bool, "boards": [{"board", "result", "uid", "board_serial", "rework"}]}.
Result<Json> station_runs(platform::OdbcConnection& connection, const std::string& station, int limit);

// The SQL of the line's two aggregates, for the benchmark's plain anchor (parameters as
// `$1`, the way psql takes them from a prepared statement) and for the queries above.
std::string line_stations_sql();
std::string work_order_totals_sql();

}  // namespace quarn::records
