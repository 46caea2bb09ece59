#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/json.h"
#include "bridge/result.h"
#include "records/station_store.h"

namespace quarn::records {

class CentralDatabase;

// The longest board serial, in characters: longer than any label's code, short enough to
// show in a row.
inline constexpr std::size_t kMaxSerialCharacters = 64;

// A serial typed or scanned for one slot, as the run would take it.
struct SerialEntry {
  std::int64_t board = 0;  // the slot, 1-based
  std::string serial;
  bool rework = false;  // the operator confirmed flashing it again
};

// What is wrong with one slot's serial, if anything: "empty", "too_long", "control" (a
// control character or text that is not UTF-8), "duplicate" (another slot has it),
// "done_before" (it has a successful record and no rework was confirmed).
struct SerialVerdict {
  std::int64_t board = 0;
  std::string serial;
  std::optional<std::string> problem;
  std::optional<EarlierSuccess> before;  // the success that makes a rework
  std::string before_source;             // "station" or "central"
};

// The form of one serial alone: empty, too long or with control characters.
std::optional<std::string> serial_form_problem(const std::string& serial);

// The checks before a run with scanned serials: the form of each, no serial on two slots,
// and no serial that already has a successful record (the station store first, then
// `central` when given) unless its slot confirms a rework. `central_error` (out) tells a
// central lookup that failed; its serials are then checked on the station only.
std::vector<SerialVerdict> check_serials(const std::vector<SerialEntry>& entries, StationStore& store,
                                         CentralDatabase* central, std::string* central_error);

// The newest successful record of a serial in the station store or the central database.
Result<std::optional<EarlierSuccess>> last_serial_success(StationStore& store, const std::string& serial);
Result<std::optional<EarlierSuccess>> last_serial_success(CentralDatabase& central, const std::string& serial);

// {"board", "serial", "problem", "before": {"station", "finished_at", "source"} | null}.
Json to_json(const SerialVerdict& verdict);

}  // namespace quarn::records
