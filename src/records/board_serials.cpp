/*
 * Decides for each slot of a planned run whether its serial may be used, and turns the verdict
 * into JSON. A serial goes through up to three stages: its form, its uniqueness within the batch,
 * then a search for an earlier success, first in the station's SQLite store and then in the
 * central database. The first problem found is kept and ends the checks for that slot. The lookups
 * return an empty optional when there is no earlier success and an error when the query failed, so
 * callers must test both levels.
 */
#include "records/board_serials.h"

#include <sqlite3.h>

#include <map>

#include "records/central_database.h"
#include "text/utf8.h"

namespace quarn::records {
namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

}  // namespace

// The whole text is scanned before the count is compared, so 70 characters with a tab among them
// give "control", not "too_long". The count is of code points, not bytes: 64 two-byte letters (128
// bytes) still pass.
std::optional<std::string> serial_form_problem(const std::string& serial) {
  if (serial.empty()) return "empty";
  std::size_t characters = 0;
  for (std::size_t i = 0; i < serial.size();) {
    const Utf8Step step = read_utf8(serial, i);
    if (step.kind != Utf8Step::Kind::Character || is_control(step.code_point)) return "control";
    i += step.length;
    ++characters;
  }
  if (characters > kMaxSerialCharacters) return "too_long";
  return std::nullopt;
}

Result<std::optional<EarlierSuccess>> last_serial_success(StationStore& store, const std::string& serial) {
  std::optional<EarlierSuccess> found;
  Status read = store.read([&](sqlite3* db) -> Status {
    static constexpr const char* kSql =
        "SELECT station, finished_at FROM records WHERE board_serial = ? AND result = 'success' "
        "ORDER BY seq DESC LIMIT 1";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, kSql, -1, &statement, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
    sqlite3_bind_text(statement, 1, serial.data(), static_cast<int>(serial.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(statement);
    auto text = [&](int column) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return value != nullptr ? std::string(value) : std::string();
    };
    if (rc == SQLITE_ROW) found = EarlierSuccess{text(0), text(1)};
    // The message is copied before the finalize, which may replace the connection's error text.
    // The column texts are copied above because their pointers die with the statement.
    std::string error = rc == SQLITE_ROW || rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    if (!error.empty()) return fail(error);
    return {};
  });
  if (!read) return fail(read.error());
  return found;
}

Result<std::optional<EarlierSuccess>> last_serial_success(CentralDatabase& central, const std::string& serial) {
  return central.last_success_of_serial(serial);
}

std::vector<SerialVerdict> check_serials(const std::vector<SerialEntry>& entries, StationStore& store,
                                         CentralDatabase* central, std::string* central_error) {
  // Counted over the whole batch first, so that every slot involved is marked: the serials A, A, B
  // give "duplicate" to both A slots, not only to the second.
  std::map<std::string, int> uses;
  for (const SerialEntry& entry : entries) ++uses[entry.serial];
  std::vector<SerialVerdict> verdicts;
  for (const SerialEntry& entry : entries) {
    SerialVerdict verdict{entry.board, entry.serial, serial_form_problem(entry.serial), std::nullopt, ""};
    if (!verdict.problem && uses[entry.serial] > 1) verdict.problem = "duplicate";
    if (!verdict.problem) {
      auto here = last_serial_success(store, entry.serial);
      if (here && *here) {
        verdict.before = **here;
        verdict.before_source = "station";
      } else if (central != nullptr) {
        auto there = last_serial_success(*central, entry.serial);
        if (!there) {
          if (central_error != nullptr && central_error->empty()) *central_error = there.error();
          central = nullptr;  // one failed lookup is enough: the rest are checked here only
        } else if (*there) {
          verdict.before = **there;
          verdict.before_source = "central";
        }
      }
      // The earlier success stays in the verdict when a rework is confirmed, so `before` can be
      // filled while `problem` is empty.
      if (verdict.before && !entry.rework) verdict.problem = "done_before";
    }
    verdicts.push_back(std::move(verdict));
  }
  return verdicts;
}

Json to_json(const SerialVerdict& verdict) {
  Json before = nullptr;
  if (verdict.before) {
    before = Json{{"station", verdict.before->station},
                  {"finished_at", verdict.before->finished_at},
                  {"source", verdict.before_source}};
  }
  return Json{{"board", verdict.board},
              {"serial", verdict.serial},
              {"problem", verdict.problem ? Json(*verdict.problem) : Json()},
              {"before", before}};
}

}  // namespace quarn::records
