/*
 * Builds and runs the PostgreSQL queries that read the line from the central database, and turns
 * their text columns into JSON. The two aggregates are written with `$1`, which with_marks changes
 * to `?` before they run. Rows are read by position, so the column order in the SQL, the size
 * checks and the indexes in the readers must change together. Times leave the database as UTC text
 * and are handed on as local time.
 */
#include "records/line_view.h"

#include "records/central_database.h"
#include "records/record_time.h"
#include "records/station_yield.h"

namespace quarn::records {
namespace {

// The central indexes of the long texts (station) are on their first 256 bytes; the
// queries below spell the same expressions so that those indexes serve them.
static_assert(kIndexedPrefix == 256);

// A record `r` of the set is its board's first attempt (see station_yield.h): the board's
// earliest record of the set, and neither a retry nor a rework.
constexpr const char* kFirstAttempt =
    "(row_number() OVER (PARTITION BY coalesce(nullif(r.board_serial, ''), nullif(r.uid, ''), r.record_id) "
    "ORDER BY coalesce(r.started_at, r.recorded_at), r.record_id) = 1 "
    "AND coalesce(r.rework, 0) = 0 AND r.retry_of IS NULL)";

// Needs a source with the columns `result` and `first`. A board that fails and then passes on a
// retry gives passed 1, failed 1, boards 1 and first_pass 0: the first two count attempts, the
// others count boards. Any result but 'success' is a failure, so an unfinished record counts as
// one.
constexpr const char* kCounts =
    "count(*) FILTER (WHERE result = 'success') AS passed, count(*) FILTER (WHERE result <> 'success') AS failed, "
    "count(*) FILTER (WHERE first) AS boards, count(*) FILTER (WHERE first AND result = 'success') AS first_pass";

// `column` becomes part of the SQL itself, so pass an expression and never a value. The fixed Z is
// true because the time is moved to UTC first: 12:30+02 comes out as 10:30:00.000Z. NULL stays
// NULL.
std::string utc(const std::string& column) {
  return "to_char(" + column + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
}

// A text that parse_iso cannot read is handed on unchanged rather than lost.
Json local_time(const platform::SqlValue& value) {
  if (!value) return nullptr;
  const std::optional<std::int64_t> ms = parse_iso(*value);
  return ms ? Json(iso_local(*ms)) : Json(*value);
}

// NULL counts as 0, which a station without a record in the shift needs: its joined counts are all
// NULL.
std::int64_t number(const platform::SqlValue& value) { return value ? std::stoll(*value) : 0; }

// Accepts the spellings in which a boolean may arrive as text. NULL is false, so a station without
// a heartbeat is not online.
bool truth(const platform::SqlValue& value) { return value && (*value == "1" || *value == "t" || *value == "true"); }

// Reads four neighbouring columns from `first` on, in the order of kCounts: passed, failed,
// boards, first pass.
Json counts_at(const platform::SqlRow& row, std::size_t first) {
  return to_json(
      YieldCounts{number(row[first]), number(row[first + 1]), number(row[first + 2]), number(row[first + 3])});
}

// `$1` as the ODBC driver takes it.
std::string with_marks(std::string sql) {
  // Each `?` takes a value of its own by position. The queries here use `$1` once and so bind one
  // value; a second use would need the value passed twice.
  for (std::size_t at = sql.find("$1"); at != std::string::npos; at = sql.find("$1", at)) sql.replace(at, 2, "?");
  return sql;
}

}  // namespace

// `seen` chooses the stations, `tried` marks the first attempts since the shift's start, and
// `shift` counts them per station. The left joins keep a station that has only a heartbeat or no
// record in the shift. The lateral query takes the newest record per station; its comparison of
// 256-character prefixes is for the index, and the full comparison beside it decides.
std::string line_stations_sql() {
  return std::string(
             "WITH seen AS (SELECT DISTINCT station FROM burn_records WHERE started_at >= now() - interval '24 hours' "
             "UNION SELECT station FROM station_heartbeat WHERE seen_at >= now() - interval '24 hours'), "
             "tried AS (SELECT r.station, r.result, ") +
         kFirstAttempt +
         " AS first FROM burn_records r WHERE r.started_at >= $1::timestamptz "
         "AND coalesce(r.state, '') <> 'running'), "
         "shift AS (SELECT station, " +
         kCounts +
         " FROM tried GROUP BY station) "
         "SELECT s.station, " +
         utc("last.started_at") + ", " + utc("last.finished_at") +
         ", last.result, last.work_order, shift.passed, shift.failed, shift.boards, shift.first_pass, hb.waiting, " +
         utc("hb.seen_at") +
         ", hb.seen_at >= now() - interval '120 seconds' "
         "FROM seen s LEFT JOIN shift ON shift.station = s.station "
         "LEFT JOIN station_heartbeat hb ON hb.station = s.station "
         "LEFT JOIN LATERAL (SELECT b.started_at, b.finished_at, b.result, b.work_order FROM burn_records b "
         "WHERE left(b.station, 256) = left(s.station, 256) AND b.station = s.station AND b.started_at IS NOT NULL "
         "ORDER BY b.started_at DESC LIMIT 1) last ON true "
         "ORDER BY s.station";
}

// First attempts are judged within the work order's records here, not within a shift, so a board's
// run under another order does not count as its first.
std::string work_order_totals_sql() {
  return std::string("SELECT ") + kCounts + ", count(DISTINCT station), " + utc("min(started_at)") + ", " +
         utc("max(finished_at)") + " FROM (SELECT r.station, r.result, r.started_at, r.finished_at, " + kFirstAttempt +
         " AS first FROM burn_records r WHERE r.work_order = $1 AND coalesce(r.state, '') <> 'running') tried";
}

Result<Json> line_stations(platform::OdbcConnection& connection, const std::string& shift_start) {
  auto rows = connection.query(with_marks(line_stations_sql()), {shift_start});
  if (!rows) return fail(rows.error());
  Json stations = Json::array();
  for (const platform::SqlRow& row : *rows) {
    // The last column read below is row[11], so twelve are needed.
    if (row.size() < 12) return fail("line view: a row of " + std::to_string(row.size()) + " columns");
    stations.push_back(Json{{"station", row[0].value_or("")},
                            {"last_started_at", local_time(row[1])},
                            {"last_finished_at", local_time(row[2])},
                            {"last_result", row[3] ? Json(*row[3]) : Json()},
                            {"work_order", row[4] ? Json(*row[4]) : Json()},
                            {"shift", counts_at(row, 5)},
                            {"waiting", row[9] ? Json(number(row[9])) : Json()},
                            {"seen_at", local_time(row[10])},
                            {"online", truth(row[11])}});
  }
  return stations;
}

Result<Json> work_order_totals(platform::OdbcConnection& connection, const std::string& work_order) {
  auto rows = connection.query(with_marks(work_order_totals_sql()), {work_order});
  if (!rows) return fail(rows.error());
  // An aggregate without GROUP BY gives one row even when no record matches, so an unknown work
  // order yields zero counts and null times, not this error.
  if (rows->empty() || rows->front().size() < 7) return fail("line view: no totals row");
  const platform::SqlRow& row = rows->front();
  Json totals = counts_at(row, 0);
  totals["work_order"] = work_order;
  totals["stations"] = number(row[4]);
  totals["first_started_at"] = local_time(row[5]);
  totals["last_finished_at"] = local_time(row[6]);
  return totals;
}

// The inner query takes limit * 8 records and the outer one groups them: a limit of 20 reads the
// 160 newest records and returns at most 20 runs, which is enough for 20 whole runs of up to eight
// boards. The station and the limit are each bound twice, in the order of the marks.
Result<Json> station_runs(platform::OdbcConnection& connection, const std::string& station, int limit) {
  // The station's newest records through its (station, started_at) index, then grouped.
  auto rows = connection.query(
      "SELECT run_id, " + utc("min(started_at)") + ", " + utc("max(finished_at)") +
          ", max(work_order), bool_or(retry_of IS NOT NULL), json_agg(json_build_object('board', board, 'result', "
          "result, 'uid', uid, 'board_serial', board_serial, 'rework', coalesce(rework, 0) = 1) ORDER BY board)::text "
          "FROM (SELECT * FROM burn_records WHERE left(station, 256) = left(?, 256) AND station = ? "
          "AND started_at IS NOT NULL "
          "ORDER BY started_at DESC LIMIT ?::int * 8) recent GROUP BY run_id ORDER BY min(started_at) DESC LIMIT "
          "?::int",
      {station, station, std::to_string(limit), std::to_string(limit)});
  if (!rows) return fail(rows.error());
  Json runs = Json::array();
  for (const platform::SqlRow& row : *rows) {
    if (row.size() < 6) return fail("line view: a run row of " + std::to_string(row.size()) + " columns");
    // Parsed without exceptions; a text that is not JSON gives a discarded value, which becomes an
    // empty list below.
    Json boards = Json::parse(row[5].value_or("[]"), nullptr, false);
    runs.push_back(Json{{"run_id", row[0].value_or("")},
                        {"started_at", local_time(row[1])},
                        {"finished_at", local_time(row[2])},
                        {"work_order", row[3] ? Json(*row[3]) : Json()},
                        {"retry", truth(row[4])},
                        {"boards", boards.is_discarded() ? Json::array() : boards}});
  }
  return runs;
}

}  // namespace quarn::records
