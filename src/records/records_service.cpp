/*
 * Answers the records commands: an ended run becomes one record per board, a board's history is
 * looked up, and settings and status are read or changed. The work hinges on store(), whose first
 * successful call opens the station store and builds the sender over it; until then sender() is
 * null. New records go into the station store first and the sender is told afterwards, while the
 * central database is asked directly only for lookups and the connection test. Settings are read
 * from their file at each use, so a saved change needs no restart.
 */
#include "records/records_service.h"

#include <cstdio>
#include <set>

#include "base/diagnostic_logger.h"
#include "base/version.h"
#include "platform/credential_store.h"
#include "records/central_database.h"
#include "records/record_text.h"
#include "records/record_time.h"
#include "records/records_settings.h"
#include "records/tool_arguments.h"
#include "records/tool_identity.h"
#include "records/uuid.h"

namespace quarn::records {
namespace fs = std::filesystem;
namespace {

// Either database gets this same cap, so find_board_records asks for no more than this whichever
// one answers.
constexpr int kLookupLimit = 500;

// A missing member and one of another type both come out as empty text, so a malformed value from
// the page cannot throw here.
std::string text_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

// Milliseconds become the text form of time the records use. Without a number the answer is null,
// so an unknown time is never confused with time zero.
Json time_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return nullptr;
  return iso_local(found->get<std::int64_t>());
}

// A record without its finish time answers an empty one: null here, never ''.
Json flashed_before(const EarlierSuccess& earlier, const char* source) {
  return Json{{"station", earlier.station},
              {"finished_at", parse_iso(earlier.finished_at) ? Json(earlier.finished_at) : Json()},
              {"source", source}};
}

// A text member as both stores keep it (record_text.h).
std::string storable_member(const Json& object, const char* key) { return storable_text(text_member(object, key)); }

// Any other text the page sends as a result is counted and stored as `unfinished` in
// record_burn_run, never refused.
const std::set<std::string> kResults = {"success", "failed", "unfinished"};

}  // namespace

// An absent flag collapses into empty text here; where absence matters, call tool_flag_value
// itself.
std::string flag_value(const std::vector<std::string>& args, const std::string& flag) {
  return tool_flag_value(args, flag).value_or("");
}

// Overwrites all five members, with empty text rather than null for a flag that is not given.
void set_run_arguments(Json& record, const std::vector<std::string>& args) {
  record["product"] = flag_value(args, "-p");
  record["link_type"] = flag_value(args, "-l");
  record["download_mode"] = flag_value(args, "-d");
  record["storage_type"] = flag_value(args, "--storage_type");
  record["firmware_type"] = flag_value(args, "--security_type");
}

// Opens nothing: paths, store and sender wait for their first use. `images` is kept by reference,
// so it must outlive the service.
RecordsService::RecordsService(Places places, ImageIdentities& images, std::shared_ptr<Emitter> events,
                               SenderOptions sender_options)
    : places_source_(std::move(places)),
      images_(images),
      sender_options_(std::move(sender_options)),
      emitter_(std::move(events)) {}

RecordsService::~RecordsService() {
  // The health callback holds a raw pointer to the sender, so it is detached first; a health
  // change after the sender's reset would otherwise call into a destroyed object.
  if (store_) store_->on_health_change(nullptr);
  sender_.reset();  // the thread ends before the store closes
  store_.reset();
}

// Only a success is cached; after a failure the next call asks the source again. Callers get a
// copy, so none of them reads `places_` outside the lock.
Result<RecordsPlaces> RecordsService::places() {
  std::lock_guard lock(places_mutex_);
  if (!places_) {
    auto found = places_source_();
    if (!found) return found;
    places_ = *found;
  }
  return *places_;
}

// Every successful call returns the same pointer, owned by the service. When opening fails,
// `store_` stays null and the next call tries again. The paths are fetched before `mutex_` is
// taken, so the two locks are not nested here.
Result<StationStore*> RecordsService::store() {
  auto where = places();
  if (!where) return fail(where.error());
  std::lock_guard lock(mutex_);
  if (!store_) {
    auto opened = StationStore::open(where->store);
    if (!opened) return fail(opened.error());
    store_ = std::move(*opened);
    if (!store_->notice().empty()) log(LogLevel::Warn, "records", store_->notice());
    interrupted_ = std::make_unique<InterruptedRuns>(interrupted_runs_path(where->store));
    // Every change of the sender's state or of the store's health goes out as one state.
    auto emit = [this](Json status) {
      std::shared_ptr<Emitter> emitter;
      StationStore* kept;
      {
        // Both pointers are copied under the lock and used after it is released, so a slow
        // receiver does not hold up other threads. The shared pointer keeps the emitter alive
        // through the call.
        std::lock_guard lock(emitter_mutex_);
        emitter = emitter_;
        kept = health_source_;
      }
      if (kept) status["store"] = to_json(kept->health());
      if (emitter) emitter->emit("records_status", status);
    };
    // The connection callback runs sender_connection, which takes `places_mutex_` but never
    // `mutex_`. Keep it that way: store() still holds `mutex_` while the sender is being built.
    sender_ = std::make_unique<RecordSender>(
        *store_, [this] { return sender_connection(); }, emit, sender_options_);
    // The callback below captures this pointer instead of calling sender(), which locks `mutex_`.
    // A health change raised on this thread before store() returns would then lock a mutex it
    // already holds.
    RecordSender* sending = sender_.get();
    store_->on_health_change([sending, emit](const StoreHealth&) { emit(sending->status()); });
    // The store is passed in because calling store() from there would lock `mutex_` a second time
    // on the same thread. `interrupted_` and the sender already exist at this point.
    interrupt_orphans(*store_);
    std::lock_guard lock_emitter(emitter_mutex_);
    // Until this is set, status events go out without their `store` member.
    health_source_ = store_.get();
  }
  return store_.get();
}

// Null until store() has succeeded once, so callers either check it or call store() first.
RecordSender* RecordsService::sender() {
  std::lock_guard lock(mutex_);
  return sender_.get();
}

// A failed read of the credential store and a password that was never saved look alike: no
// password.
std::optional<std::string> RecordsService::stored_password() {
  auto secret = platform::read_secret(kPasswordSecret);
  if (!secret) return std::nullopt;
  return *secret;
}

// If the places cannot be found the connection is empty, which callers treat as having no central
// database.
SenderConnection RecordsService::sender_connection() {
  auto where = places();
  if (!where) return {};
  const RecordsSettings settings = load_records_settings(where->settings);
  // Without a connection the credential store is not even asked, but the station's name is still
  // returned.
  if (settings.connection.value.empty()) return SenderConnection{"", std::nullopt, settings.station.value};
  return SenderConnection{settings.connection.value, stored_password(), settings.station.value};
}

// Checks the input, hands a journaled run over, and otherwise looks up earlier successes, builds
// all records in memory and adds them with one add_run call. Slow steps, the image identity and
// the central lookup, come before the write.
CommandResult RecordsService::record_burn_run(const Json& run) {
  if (!run.is_object()) return fail("invalid argument `run` for command `record_burn_run`: expected an object");
  const Json boards = run.value("boards", Json::array());
  if (!boards.is_array()) return fail("invalid argument `run` for command `record_burn_run`: `boards` is not a list");
  std::vector<std::string> args;
  for (const Json& arg : run.value("args", Json::array())) {
    if (arg.is_string()) args.push_back(arg.get<std::string>());
  }
  // A journaled run already has its rows, so it is completed there; going on would record the same
  // boards a second time.
  if (std::optional<std::string> journaled = journaled_run(run, args)) return complete_journal_run(*journaled, run);
  auto where = places();
  if (!where) return fail(where.error());
  auto opened = store();
  if (!opened) return fail(opened.error());
  StationStore& station_store = **opened;

  const RecordsSettings settings = load_records_settings(where->settings);
  const std::string image_dir = flag_value(args, "-i");
  // The image identity: cached, or waited for now (a run never waits for it at its start).
  Json image = image_dir.empty() ? Json() : images_.wait(image_dir);
  // When the identity is not ready the run is still recorded, with null digest, file count and
  // byte count. The is_object test comes first because `image` is null when there is no `-i`
  // value.
  const bool image_ready = image.is_object() && image["state"] == "ready";
  const ToolIdentity tool = where->tool ? tool_identity(*where->tool) : ToolIdentity{};
  const std::string recorded_at = iso_local(now_ms());
  const std::string run_id = new_uuid();

  // Flashed before: the station's own records, then the central database if it answers soon.
  std::vector<std::optional<Json>> earlier(boards.size());
  // Positions in `boards` that the station's own records could not answer. With uids A, empty and
  // B, and only A flashed here before, earlier[0] is filled, board 1 is skipped and this list
  // holds just 2.
  std::vector<std::size_t> ask_central;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    // The uid is searched in its stored form; the raw text might differ from what was recorded and
    // miss it.
    const std::string uid = boards[i].is_object() ? storable_member(boards[i], "uid") : "";
    if (uid.empty()) continue;
    auto here = station_store.last_success(uid);
    if (here && *here) {
      earlier[i] = flashed_before(**here, "station");
    } else {
      ask_central.push_back(i);
    }
  }
  const SenderConnection central_at = sender_connection();
  RecordSender* sending = sender();
  const Json sender_state = sending ? sending->status() : Json::object();
  // The sender has already found the server out of reach or the login refused, so another attempt
  // would only add a wait to the end of this run. Without a sender the state is an empty object
  // and the lookup is tried.
  const bool known_unreachable =
      sender_state.value("cause", Json()) == "unreachable" || sender_state.value("cause", Json()) == "login";
  if (!ask_central.empty() && !central_at.connection.empty() && !known_unreachable) {
    auto central = CentralDatabase::connect(central_at.connection, central_at.password, kCentralLookupSeconds);
    for (std::size_t i : ask_central) {
      // The first failure ends the lookup, so a server that stops answering is not waited for once
      // per board. Boards left over simply get no central answer, and the run is recorded anyway.
      if (!central) break;
      auto there = (*central)->last_success(storable_member(boards[i], "uid"));
      if (!there) break;
      if (*there) earlier[i] = flashed_before(**there, "central");
    }
  }

  std::vector<Json> records;
  Json answers = Json::array();
  int succeeded = 0, failed = 0, unfinished = 0;
  std::optional<std::int64_t> first_start, last_finish;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const Json& board = boards[i];
    // Returning here leaves nothing of the run stored, because add_run comes only after every
    // board has passed.
    if (!board.is_object() || !board.contains("board") || !board["board"].is_number_integer()) {
      return fail("invalid argument `run` for command `record_burn_run`: a board without its number");
    }
    std::string result = text_member(board, "result");
    if (!kResults.contains(result)) result = "unfinished";
    (result == "success" ? succeeded : result == "failed" ? failed : unfinished)++;
    // The run spans its earliest start to its latest finish. Boards running 1000 to 9000 and 1500
    // to 7000 give 1000 and 9000; a board without a time does not count, and with no times at all
    // the summary holds null.
    for (const char* key : {"started_at_ms", "finished_at_ms"}) {
      if (board.contains(key) && board[key].is_number()) {
        const auto ms = board[key].get<std::int64_t>();
        if (std::string(key) == "started_at_ms") {
          first_start = first_start ? std::min(*first_start, ms) : ms;
        } else {
          last_finish = last_finish ? std::max(*last_finish, ms) : ms;
        }
      }
    }
    Json record = Json::object();
    record["record_id"] = new_uuid();
    record["run_id"] = run_id;
    record["retry_of"] = run.value("retry_of", Json()).is_string() ? run["retry_of"] : Json();
    record["station"] = settings.station.value;
    record["board"] = board["board"];
    record["port"] = text_member(board, "port");
    record["board_ip"] = text_member(board, "board_ip");
    record["uid"] = text_member(board, "uid");
    record["storage"] = text_member(board, "storage");
    set_run_arguments(record, args);
    record["image_dir"] = image_dir;
    record["image_digest"] = image_ready ? image["digest"] : Json();
    record["image_files"] = image_ready ? image["file_count"] : Json();
    record["image_bytes"] = image_ready ? image["total_bytes"] : Json();
    record["tool_sha256"] = tool.sha256 ? Json(*tool.sha256) : Json();
    record["tool_version"] = tool.version ? Json(*tool.version) : Json();
    record["app_version"] = kAppVersion;
    record["started_at"] = time_member(board, "started_at_ms");
    record["finished_at"] = time_member(board, "finished_at_ms");
    record["result"] = result;
    record["last_error"] = text_member(board, "last_error");
    // A missing exit code stays null, so it cannot be read as the 0 of a tool that ended well.
    const Json exit_code = run.value("exit_code", Json());
    record["exit_code"] = exit_code.is_number() ? Json(exit_code.get<std::int64_t>()) : Json();
    record["flashed_before_station"] = earlier[i] ? (*earlier[i])["station"] : Json();
    record["flashed_before_at"] = earlier[i] ? (*earlier[i])["finished_at"] : Json();
    record["recorded_at"] = recorded_at;
    answers.push_back(Json{{"board", board["board"]},
                           {"record_id", record["record_id"]},
                           {"flashed_before", earlier[i] ? *earlier[i] : Json()}});
    // The texts were put in raw and are brought to their stored form in this one step. The record
    // is moved from, so the answer above has to copy its id first.
    records.push_back(storable_record(std::move(record)));
  }
  // Each board raised exactly one counter, so the three add up to `boards`: success, failed and an
  // unknown word give 1, 1 and 1 of 3. The station is converted here because storable_record only
  // handles the board records.
  Json summary{{"run_id", run_id},
               {"retry_of", run.value("retry_of", Json()).is_string() ? run["retry_of"] : Json()},
               {"station", storable_text(settings.station.value)},
               {"started_at", first_start ? Json(iso_local(*first_start)) : Json()},
               {"finished_at", last_finish ? Json(iso_local(*last_finish)) : Json()},
               {"product", flag_value(args, "-p")},
               {"image_digest", image_ready ? image["digest"] : Json()},
               {"boards", boards.size()},
               {"succeeded", succeeded},
               {"failed", failed},
               {"unfinished", unfinished}};
  // The sender is told only after the rows are in the store; if adding fails, the page gets the
  // error and the sender hears nothing.
  if (Status added = station_store.add_run(summary, records); !added) return fail(added.error());
  if (sending) sending->records_added();
  return Json{{"run_id", run_id}, {"records", std::move(answers)}};
}

// Answers from one database, never a mix. The station store must open even when the central one
// answers, but a central failure only moves the search to the station and is reported in
// `central_error`.
CommandResult RecordsService::find_board_records(const std::string& given_uid) {
  const std::string uid = storable_text(given_uid);  // as it was recorded
  auto opened = store();
  if (!opened) return fail(opened.error());
  Json central_error = nullptr;
  const SenderConnection central_at = sender_connection();
  RecordSender* sending = sender();
  const Json status = sending ? sending->status() : Json();
  if (central_at.connection.empty()) {
    central_error = "no central database is set";
  } else if (status.is_object() &&
             (status.value("cause", Json()) == "unreachable" || status.value("cause", Json()) == "login")) {
    // The sender's last error serves as the reason, without waiting for another connection
    // attempt.
    central_error = status["last_error"];
  } else {
    auto central = CentralDatabase::connect(central_at.connection, central_at.password, kCentralLookupSeconds);
    if (central) {
      auto found = (*central)->find_by_uid(uid, kLookupLimit);
      // An empty list from the central database is also an answer and does not lead to a station
      // lookup.
      if (found) return Json{{"source", "central"}, {"central_error", nullptr}, {"records", *found}};
      central_error = found.error();
    } else {
      central_error = central.error();
    }
  }
  auto found = (*opened)->find_by_uid(uid, kLookupLimit);
  if (!found) return fail(found.error());
  return Json{{"source", "station"}, {"central_error", central_error}, {"records", *found}};
}

CommandResult RecordsService::list_recent_runs(int limit) {
  auto opened = store();
  if (!opened) return fail(opened.error());
  auto runs = (*opened)->recent_runs(limit);
  if (!runs) return fail(runs.error());
  return *runs;
}

// Tells only whether a password exists, never its text. The outer test covers a failed read, the
// inner one a password that is not there.
CommandResult RecordsService::get_settings() {
  auto where = places();
  if (!where) return fail(where.error());
  auto secret = platform::read_secret(kPasswordSecret);
  return settings_answer(load_records_settings(where->settings), secret && secret->has_value());
}

// An absent password leaves the stored one alone, an empty one removes it, and any other replaces
// it. The settings file goes first, so a refused connection returns before the credential store is
// touched.
CommandResult RecordsService::save_settings(const std::string& station, const std::string& connection,
                                            const std::optional<std::string>& password) {
  auto where = places();
  if (!where) return fail(where.error());
  if (Status saved = save_records_settings(where->settings, station, connection); !saved) return fail(saved.error());
  if (password) {
    Status stored = password->empty() ? platform::remove_secret(kPasswordSecret)
                                      : platform::store_secret(kPasswordSecret, *password);
    if (!stored) return fail(stored.error());
  }
  if (RecordSender* sending = sender()) sending->wake(true);
  return nullptr;
}

// Tests the connection as given, without saving it. A blank password falls back to the stored one,
// so the page need not ask for it again. The first step that fails gives the answer.
CommandResult RecordsService::test_connection(const std::string& connection,
                                              const std::optional<std::string>& password) {
  const std::optional<std::string> secret = password && !password->empty() ? password : stored_password();
  auto central = CentralDatabase::connect(connection, secret, 5);
  if (!central) return fail(central.error());
  if (Status table = (*central)->ensure_table(); !table) return fail(table.error());
  if (Status usable = (*central)->check_access(); !usable) return fail(usable.error());
  auto version = (*central)->server_version();
  if (!version) return fail(version.error());
  return *version;
}

CommandResult RecordsService::get_status() {
  auto opened = store();
  if (!opened) return fail(opened.error());
  // No null check is needed: store() has just succeeded, and it creates the sender together with
  // the store.
  Json status = sender()->status();
  status["store"] = to_json((*opened)->health());
  return status;
}

CommandResult RecordsService::acknowledge_store_notices(std::optional<std::int64_t> up_to) {
  auto opened = store();
  if (!opened) return fail(opened.error());
  if (Status taken = (*opened)->acknowledge(up_to); !taken) return fail(taken.error());
  return get_status();
}

// The store and settings paths are required, but the tool's is not: without it, records carry a
// null `tool_sha256` and `tool_version`.
Result<RecordsPlaces> application_places() {
  auto store = station_store_path();
  if (!store) return fail(store.error());
  auto settings = records_settings_path();
  if (!settings) return fail(settings.error());
  return RecordsPlaces{*store, *settings, application_tool_path()};
}

}  // namespace quarn::records
