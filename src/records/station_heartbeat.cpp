/*
 * Keeps one row per station in a PostgreSQL table, replaced at each beat, and creates that table
 * and an index on `burn_records` when either is absent. The table has to be there before a beat is
 * written, and its primary key is what the upsert's ON CONFLICT relies on.
 */
#include "records/station_heartbeat.h"

namespace quarn::records {

// `burn_records` must exist already: IF NOT EXISTS covers only the index.
std::string line_tables_sql() {
  return "CREATE TABLE IF NOT EXISTS station_heartbeat (\n"
         "  station text PRIMARY KEY,\n"
         "  seen_at timestamptz NOT NULL,\n"
         "  waiting bigint NOT NULL DEFAULT 0,\n"
         "  app_version text\n"
         ");\n"
         "CREATE INDEX IF NOT EXISTS burn_records_by_started_at ON burn_records (started_at);\n";
}

Status ensure_line_tables(platform::OdbcConnection& connection) {
  // Look first: CREATE ... IF NOT EXISTS needs the right to create even when all is there.
  auto present = connection.query(
      "SELECT to_regclass('station_heartbeat') IS NOT NULL AND EXISTS (SELECT 1 FROM pg_indexes WHERE indexname = "
      "'burn_records_by_started_at')");
  if (!present) return fail(present.error());
  // The boolean arrives as text, "1" or "t"; a null or an empty answer counts as absent.
  const bool all_there = !present->empty() && !present->front().empty() && present->front()[0] &&
                         (*present->front()[0] == "1" || *present->front()[0] == "t");
  if (all_there) return {};
  return connection.execute(line_tables_sql());
}

Status write_heartbeat(platform::OdbcConnection& connection, const Heartbeat& beat) {
  return connection.execute(
      "INSERT INTO station_heartbeat (station, seen_at, waiting, app_version) VALUES (?, now(), ?::bigint, ?) "
      "ON CONFLICT (station) DO UPDATE SET seen_at = now(), waiting = EXCLUDED.waiting, "
      "app_version = EXCLUDED.app_version",
      {beat.station, std::to_string(beat.waiting), beat.app_version});
}

}  // namespace quarn::records
