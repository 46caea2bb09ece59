#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"
#include "records/station_store.h"

namespace quarn::records {

// What a supervisor reads for a set of records (a period or a work order; records still
// running are not counted):
// - passed: records whose result is success; failed: every other finished result (failed,
//   unfinished, interrupted). Both count attempts: a board failed twice then passed is
//   two failed and one passed.
// - a board is told by its serial when one was scanned, else by its UID; a record with
//   neither (a board that failed before the tool read its UID) is a board of its own.
// - boards: the boards whose first attempt is in the set: a board's earliest record of the
//   set (by start time) is its first attempt unless it is a retry (a retry run takes only
//   boards that failed before) or a rework (the operator confirmed flashing a board that
//   already had a success); a board whose earliest record here is one of those was first
//   tried before the set and is not counted again.
// - first_pass: those first attempts that succeeded. First-pass yield = first_pass /
//   boards (none while boards is 0).
// A record belongs to a period by its start time (`started_at`, else `recorded_at`), so a
// run started before midnight or a shift's end counts whole where it started.
struct YieldCounts {
  std::int64_t passed = 0;
  std::int64_t failed = 0;
  std::int64_t boards = 0;
  std::int64_t first_pass = 0;
};
// {"passed", "failed", "boards", "first_pass", "fpy": share in [0, 1] or null}.
Json to_json(const YieldCounts& counts);

// The times of day at which shifts start, as minutes after local midnight, ascending.
// From texts "HH:MM"; an empty list, a bad text or a repeated time is refused.
Result<std::vector<int>> parse_shift_starts(const std::vector<std::string>& texts);
inline const std::vector<std::string> kDefaultShiftStarts = {"06:00", "14:00", "22:00"};

// The starts of the current shift and of today, in milliseconds since the epoch, for the
// moment `now_ms` whose local wall time is `local_now`. The current shift is the one whose
// start is the latest at or before the wall time; before the day's first start it is the
// previous day's last shift. (Wall-clock arithmetic: across a daylight-saving change the
// start is off by the change.)
struct YieldPeriods {
  std::int64_t shift_start_ms;
  std::int64_t day_start_ms;
  int shift_start_minute;  // the shift's start time of day
};
YieldPeriods yield_periods(std::int64_t now_ms, const std::tm& local_now, const std::vector<int>& shift_starts);

// The station's yield, read from its store with indexed queries (never counters kept
// beside the records, so they cannot drift from them).
class StationYield {
 public:
  explicit StationYield(StationStore& store) : store_(store) {}
  // Records that started at or after `start_ms`.
  Result<YieldCounts> since(std::int64_t start_ms);
  // The records of a work order.
  Result<YieldCounts> for_work_order(const std::string& work_order);

 private:
  Status ensure_indexes();
  StationStore& store_;
  bool indexed_ = false;
};

}  // namespace quarn::records
