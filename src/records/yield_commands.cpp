// The yield's commands: the station's counts, the serial checks before a run, the line.
#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "platform/local_time.h"
#include "records/board_serials.h"
#include "records/central_database.h"
#include "records/commands.h"
#include "records/line_view.h"
#include "records/record_time.h"
#include "records/records_service.h"
#include "records/station_heartbeat.h"
#include "records/station_yield.h"

namespace quarn {
namespace {

using StationYieldJson = Shape<"StationYield", "records/yield">;
using SerialEntriesJson = ListOf<Shape<"SerialEntry", "records/yield">>;
using SerialChecksJson = Shape<"SerialChecks", "records/yield">;
using LineViewJson = Shape<"LineView", "records/yield">;

// A lookup on the central database waits at most this long, so a run never waits longer.
constexpr int kCentralWaitSeconds = 2;
constexpr int kStationRuns = 20;

// An empty list means the default starts; a list with a bad time is refused and not replaced by
// them.
Result<records::YieldPeriods> periods_now(const std::vector<std::string>& shift_starts) {
  auto starts = records::parse_shift_starts(shift_starts.empty() ? records::kDefaultShiftStarts : shift_starts);
  if (!starts) return fail(starts.error());
  // One clock reading gives both the milliseconds and the local time. Two readings could straddle
  // a second and shift the computed midnight.
  const std::int64_t now = records::now_ms();
  return records::yield_periods(now, platform::local_time(static_cast<std::time_t>(now / 1000)), *starts);
}

// Failure goes out through `error` so that the call can stand inside a JSON initializer. On
// success `error` is left alone, so an earlier call's failure survives a later call that works.
Json counts_since(records::StationYield& yield, std::int64_t start_ms, Status& error) {
  auto counts = yield.since(start_ms);
  if (!counts) {
    error = fail(counts.error());
    return nullptr;
  }
  Json answer = records::to_json(*counts);
  answer["since"] = records::iso_local(start_ms);
  return answer;
}

// Fails as a whole when one of its counts cannot be read, unlike line_view, which leaves some of
// its fields null.
CommandResult station_yield(records::RecordsService& service, const std::optional<std::string>& work_order,
                            const std::vector<std::string>& shift_starts) {
  auto periods = periods_now(shift_starts);
  if (!periods) return fail(periods.error());
  auto store = service.store();
  if (!store) return fail(store.error());
  records::StationYield yield(**store);
  // A default Status means success, so this turns false only if counts_since sets it.
  Status error;
  // The two counts are separate reads with the lock released between them, so a record written
  // meanwhile can be in the second and not in the first.
  Json answer{{"shift", counts_since(yield, periods->shift_start_ms, error)},
              {"today", counts_since(yield, periods->day_start_ms, error)},
              {"work_order", nullptr}};
  // An empty work order is treated like an absent one: the field stays null.
  if (work_order && !work_order->empty()) {
    auto counts = yield.for_work_order(*work_order);
    if (!counts) return fail(counts.error());
    answer["work_order"] = records::to_json(*counts);
    answer["work_order"]["work_order"] = *work_order;
  }
  // Checked before answering, so a null left by a failed count does not reach the page as an
  // answer.
  if (!error) return fail(error.error());
  return answer;
}

// The first bad entry refuses the whole list; an empty list is accepted and gives no entries.
Result<std::vector<records::SerialEntry>> read_entries(const Json& boards) {
  if (!boards.is_array()) return fail("invalid argument `boards` for command `check_board_serials`: expected a list");
  std::vector<records::SerialEntry> entries;
  for (const Json& board : boards) {
    // The order matters: a key is looked up only after it is known to exist, as reading a missing
    // key of a const object is undefined. A board number written as 1.0 is not an integer here and
    // is refused.
    if (!board.is_object() || !board.contains("board") || !board["board"].is_number_integer() ||
        !board.contains("serial") || !board["serial"].is_string()) {
      return fail("invalid argument `boards` for command `check_board_serials`: each needs `board` and `serial`");
    }
    // Rework is optional and counts only as a real boolean: when absent, 1 or "true" it is taken
    // as false, so a malformed flag does not mark a board as rework.
    const Json rework = board.value("rework", Json(false));
    entries.push_back({board["board"].get<std::int64_t>(), board["serial"].get<std::string>(),
                       rework.is_boolean() && rework.get<bool>()});
  }
  return entries;
}

// The central database when one is set and answers within the wait; else why not.
std::unique_ptr<records::CentralDatabase> reach_central(records::RecordsService& service, Json& status, Json& error) {
  const records::SenderConnection where = service.sender_connection();
  // Having no central database set is not an error: the status is "none" and `error` is left as it
  // was, while a failed connection also gives its text.
  if (where.connection.empty()) {
    status = "none";
    return nullptr;
  }
  auto central = records::CentralDatabase::connect(where.connection, where.password, kCentralWaitSeconds);
  if (!central) {
    status = "unreachable";
    error = central.error();
    return nullptr;
  }
  status = "ok";
  return std::move(*central);
}

// Checks the boards against the station's store and, when it can be reached, the central database.
// An unreachable central database does not fail the command; it is told in `central` and
// `central_error` beside the verdicts.
CommandResult check_board_serials(records::RecordsService& service, const Json& boards) {
  auto entries = read_entries(boards);
  if (!entries) return fail(entries.error());
  auto store = service.store();
  if (!store) return fail(store.error());
  Json central_state, central_error;
  // A sender that already knows the server is away is not waited for again.
  records::RecordSender* sender = service.sender();
  std::unique_ptr<records::CentralDatabase> central;
  // There may be no sender at all, in which case the connection is tried directly.
  if (sender != nullptr && !sender->status()["unreachable_since"].is_null()) {
    central_state = "unreachable";
    central_error = sender->status()["last_error"];
  } else {
    // Gives null for both "none" and "unreachable"; the check below runs either way, with a null
    // central database.
    central = reach_central(service, central_state, central_error);
  }
  std::string lookup_error;
  const std::vector<records::SerialVerdict> verdicts =
      records::check_serials(*entries, **store, central.get(), &lookup_error);
  // The connection can succeed and the lookup still fail, so this replaces the "ok" set by
  // reach_central.
  if (!lookup_error.empty()) {
    central_state = "unreachable";
    central_error = lookup_error;
  }
  Json answered = Json::array();
  bool ok = true;
  for (const records::SerialVerdict& verdict : verdicts) {
    // The loop goes on after a problem, so the page gets a verdict for the later boards too. With
    // no verdicts `ok` stays true, and the central state has no part in it.
    ok = ok && !verdict.problem;
    answered.push_back(records::to_json(verdict));
  }
  return Json{{"ok", ok}, {"central", central_state}, {"central_error", central_error}, {"boards", answered}};
}

// Answers with the whole line from the central database, or with this station alone from its own
// store when that cannot be read. `central` and `central_error` tell the page which of the two it
// got and why.
CommandResult line_view(records::RecordsService& service, const std::vector<std::string>& shift_starts,
                        const std::optional<std::string>& work_order, const std::optional<std::string>& station) {
  auto periods = periods_now(shift_starts);
  if (!periods) return fail(periods.error());
  const std::string here = service.sender_connection().station;
  // The keys exist from the start, so a part that is not asked for or cannot be read stays null
  // and the shape does not change.
  Json answer{{"central", nullptr},
              {"central_error", nullptr},
              {"this_station", here},
              {"shift_since", records::iso_local(periods->shift_start_ms)},
              {"stations", Json::array()},
              {"work_order", nullptr},
              {"runs", nullptr}};
  // reach_central writes straight into the answer. Both keys are already there, so taking the
  // second reference inserts nothing that could disturb the first.
  std::unique_ptr<records::CentralDatabase> central =
      reach_central(service, answer["central"], answer["central_error"]);
  if (central) {
    // The tables are ensured before they are read; a failure of either step ends up in `stations`
    // and is handled once.
    Status made = records::ensure_line_tables(central->connection());
    auto stations = made ? records::line_stations(central->connection(), records::iso_local(periods->shift_start_ms))
                         : Result<Json>(fail(made.error()));
    if (!stations) {
      // A connection that opened but could not serve the stations is reported as unreachable too,
      // and control falls through to the station's own store.
      answer["central"] = "unreachable";
      answer["central_error"] = stations.error();
    } else {
      answer["stations"] = *stations;
      if (work_order && !work_order->empty()) {
        auto totals = records::work_order_totals(central->connection(), *work_order);
        // Totals that cannot be read leave the field null and do not cost the page the stations
        // already found. The runs below are treated alike.
        if (totals) answer["work_order"] = *totals;
      }
      if (station && !station->empty()) {
        auto runs = records::station_runs(central->connection(), *station, kStationRuns);
        if (runs) answer["runs"] = *runs;
      }
      return answer;
    }
  }
  // No line to read: this station alone, from its own store.
  auto store = service.store();
  // Nothing is left to fall back on here, so a store that cannot be opened fails the command, as
  // does a failed shift count.
  if (!store) return fail(store.error());
  records::StationYield yield(**store);
  Status error;
  Json shift = counts_since(yield, periods->shift_start_ms, error);
  if (!error) return fail(error.error());
  auto waiting = (*store)->unsent_count();
  // One row for this station. Fields not read from the store here are null, and a `waiting` count
  // that cannot be read is null as well, so it is not taken for an empty queue. `runs` stays null
  // on this path even when a station was named.
  answer["stations"].push_back(Json{{"station", here},
                                    {"last_started_at", nullptr},
                                    {"last_finished_at", nullptr},
                                    {"last_result", nullptr},
                                    {"work_order", nullptr},
                                    {"shift", shift},
                                    {"waiting", waiting ? Json(*waiting) : Json()},
                                    {"seen_at", nullptr},
                                    {"online", true}});
  if (work_order && !work_order->empty()) {
    auto counts = yield.for_work_order(*work_order);
    // A failed count leaves `work_order` null here, where station_yield would fail.
    if (counts) {
      answer["work_order"] = records::to_json(*counts);
      answer["work_order"]["work_order"] = *work_order;
      // The counts come from this one store, so the number of stations is 1.
      answer["work_order"]["stations"] = 1;
    }
  }
  return answer;
}

}  // namespace

// The handlers keep a reference to `service`, so it must outlive their use by the dispatcher.
void register_yield_commands(Dispatcher& dispatcher, records::RecordsService& service) {
  // The order inside args must match the handler's parameters: the work order comes first here,
  // but the shift starts come first in get_line_view.
  dispatcher.add(task<StationYieldJson>(
      "get_station_yield", args(optional_text("workOrder"), texts("shiftStarts")),
      [&service](const std::optional<std::string>& work_order, const std::vector<std::string>& shift_starts) {
        return station_yield(service, work_order, shift_starts);
      }));
  dispatcher.add(
      task<SerialChecksJson>("check_board_serials", args(json<SerialEntriesJson>("boards")),
                             [&service](const Json& boards) { return check_board_serials(service, boards); }));
  dispatcher.add(task<LineViewJson>(
      "get_line_view", args(texts("shiftStarts"), optional_text("workOrder"), optional_text("station")),
      [&service](const std::vector<std::string>& shift_starts, const std::optional<std::string>& work_order,
                 const std::optional<std::string>& station) {
        return line_view(service, shift_starts, work_order, station);
      }));
}

}  // namespace quarn
