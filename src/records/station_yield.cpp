/*
 * Counts a set of records in a single SQL statement and works out where the current shift and day
 * begin. counts_sql builds the statement around a filter with one placeholder, and run_counts
 * binds the value and reads the row through StationStore::read, so the store's lock is held for
 * the whole query. StationYield supplies the filter, by start instant or by work order, after
 * trying to make the index. The shift arithmetic touches no store: parse_shift_starts gives the
 * sorted, non-empty list that yield_periods needs.
 */
#include "records/station_yield.h"

#include <sqlite3.h>

#include <algorithm>

#include "records/record_time.h"

namespace quarn::records {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

// A record's start as an instant; the same expression as the index below, so the index
// serves the period's range.
constexpr const char* kStartInstant = "julianday(coalesce(r.started_at, r.recorded_at))";

// One row of counts over the records `r` that `where` selects (its `?` bound to the value):
// each board's earliest record of the set is its first attempt unless a retry or a rework.
std::string counts_sql(const std::string& where) {
  // The filter applies before the rows are numbered, so a first attempt is judged within the set.
  // A board that fails and then passes on a retry gives passed 1, failed 1, boards 1, first_pass
  // 0. With just the retry in the set, it is numbered 1 but retry_of is set, so boards is 0. Equal
  // start times are ordered by seq.
  return std::string(
             "SELECT count(*) FILTER (WHERE result = 'success'), count(*) FILTER (WHERE result <> 'success'), "
             "count(*) FILTER (WHERE first), count(*) FILTER (WHERE first AND result = 'success') FROM ("
             "SELECT r.result AS result, (row_number() OVER (PARTITION BY coalesce(nullif(r.board_serial, ''), "
             "nullif(r.uid, ''), r.record_id) ORDER BY ") +
         kStartInstant +
         ", r.seq) = 1 AND coalesce(r.rework, 0) = 0 AND r.retry_of IS NULL) AS first "
         "FROM records r WHERE " +
         where + " AND (r.state IS NULL OR r.state <> 'running'))";
}

// The placeholder in `sql` takes `value`; both filters in use have exactly one.
Result<YieldCounts> run_counts(StationStore& store, const std::string& sql, const std::string& value) {
  YieldCounts counts;
  Status read = store.read([&](sqlite3* db) -> Status {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
      return fail(std::string("station yield: ") + sqlite3_errmsg(db));
    }
    sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement);
    // An aggregate without GROUP BY gives one row even over no records, so another result code is
    // an error and not an empty set.
    if (rc == SQLITE_ROW) {
      counts.passed = sqlite3_column_int64(statement, 0);
      counts.failed = sqlite3_column_int64(statement, 1);
      counts.boards = sqlite3_column_int64(statement, 2);
      counts.first_pass = sqlite3_column_int64(statement, 3);
    }
    // The text is copied before the finalize, because SQLite may overwrite its message buffer in a
    // later call.
    std::string error = rc == SQLITE_ROW ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    if (!error.empty()) return fail("station yield: " + error);
    return {};
  });
  if (!read) return fail(read.error());
  return counts;
}

}  // namespace

Json to_json(const YieldCounts& counts) {
  // The casts keep the fraction: 3 of 4 gives 0.75, where integer division would give 0.
  return Json{
      {"passed", counts.passed},
      {"failed", counts.failed},
      {"boards", counts.boards},
      {"first_pass", counts.first_pass},
      {"fpy", counts.boards == 0 ? Json()
                                 : Json(static_cast<double>(counts.first_pass) / static_cast<double>(counts.boards))}};
}

Result<std::vector<int>> parse_shift_starts(const std::vector<std::string>& texts) {
  std::vector<int> minutes;
  for (const std::string& text : texts) {
    // The length is tested first, so a short text is never indexed; the -1 values below just fill
    // in for a text already refused.
    const bool shaped = text.size() == 5 && text[2] == ':' && std::all_of(text.begin(), text.end(), [](char c) {
                          return c == ':' || (c >= '0' && c <= '9');
                        });
    const int hours = shaped ? (text[0] - '0') * 10 + (text[1] - '0') : -1;
    const int mins = shaped ? (text[3] - '0') * 10 + (text[4] - '0') : -1;
    if (!shaped || hours > 23 || mins > 59) return fail("a shift start is a time of day HH:MM, not \"" + text + "\"");
    // "06:30" becomes 390.
    minutes.push_back(hours * 60 + mins);
  }
  if (minutes.empty()) return fail("at least one shift start is needed");
  // Sorting puts equal times side by side for the duplicate test, and yield_periods stops at the
  // first later start, so it relies on this order.
  std::sort(minutes.begin(), minutes.end());
  if (std::adjacent_find(minutes.begin(), minutes.end()) != minutes.end()) {
    return fail("a shift start is given twice");
  }
  return minutes;
}

// `local_now` must be the same moment as `now_ms`, and `shift_starts` must not be empty, since
// back() is read at once.
YieldPeriods yield_periods(std::int64_t now_ms, const std::tm& local_now, const std::vector<int>& shift_starts) {
  const std::int64_t wall_ms =
      (static_cast<std::int64_t>(local_now.tm_hour) * 3600 + local_now.tm_min * 60 + local_now.tm_sec) * 1000 +
      now_ms % 1000;
  // With starts 360, 840 and 1320, a wall time of 15:00 stops at 1320 and answers today's 14:00;
  // at 05:00 the loop stops at once and yesterday's 22:00 stands.
  const std::int64_t day_start = now_ms - wall_ms;
  // The latest start at or before now; else yesterday's last.
  int start = shift_starts.back();
  std::int64_t shift_start = day_start - kDayMs + static_cast<std::int64_t>(start) * 60'000;
  for (int minute : shift_starts) {
    if (static_cast<std::int64_t>(minute) * 60'000 > wall_ms) break;
    start = minute;
    shift_start = day_start + static_cast<std::int64_t>(minute) * 60'000;
  }
  return YieldPeriods{shift_start, day_start, start};
}

Status StationYield::ensure_indexes() {
  if (indexed_) return {};
  // An index, not data: made here once, beside the schema's own indexes.
  Status made = store_.read([](sqlite3* db) -> Status {
    char* message = nullptr;
    const int rc = sqlite3_exec(db,
                                "CREATE INDEX IF NOT EXISTS records_by_start_instant ON records "
                                "(julianday(coalesce(started_at, recorded_at)))",
                                nullptr, nullptr, &message);
    std::string error = message != nullptr ? message : "";
    sqlite3_free(message);
    if (rc != SQLITE_OK) return fail("station yield: " + error);
    return {};
  });
  // A failed attempt leaves the flag false, so the next query tries again.
  if (made) indexed_ = true;
  return made;
}

Result<YieldCounts> StationYield::since(std::int64_t start_ms) {
  // Without the index the counts are still right, only slower.
  (void)ensure_indexes();
  return run_counts(store_, counts_sql(std::string(kStartInstant) + " >= julianday(?)"), iso_local(start_ms));
}

Result<YieldCounts> StationYield::for_work_order(const std::string& work_order) {
  (void)ensure_indexes();
  // First attempts are judged among this order's records alone; a board's earlier records under
  // another order are not looked at.
  return run_counts(store_, counts_sql("r.work_order = ?"), work_order);
}

}  // namespace quarn::records
