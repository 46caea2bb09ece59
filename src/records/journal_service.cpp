// The run journal's side of the records service: a run's records from its start, closed
// board by board as the runner relays the result lines, completed by the page.

#include "base/diagnostic_logger.h"
#include "base/version.h"
#include "records/central_database.h"
#include "records/record_time.h"
#include "records/records_service.h"
#include "records/records_settings.h"
#include "records/retried_rows.h"
#include "records/tool_arguments.h"
#include "records/tool_identity.h"
#include "records/uuid.h"

namespace quarn::records {
namespace {

// Runs this process remembers for the pages that complete them.
constexpr std::size_t kRememberedRuns = 64;
// How long a run's records wait for its page after the tool's end before they are
// uploaded without what the page knows.
constexpr auto kPageGrace = std::chrono::seconds(30);

// A missing key and a value that is not a string both come back as an empty text, so callers need
// one empty() test for either. A `object` that is null or not an object has no key to find and
// gives empty too.
std::string text_of(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

// The flag's comma-separated value for each board: "--serial", "--board_ip".
std::vector<std::string> per_board(const std::vector<std::string>& args, const std::string& flag) {
  const std::string value = flag_value(args, flag);
  if (value.empty()) return {};
  return per_board_entries(value);
}

// A flag may list fewer entries than the run has boards: with two ports and three boards, index 2
// gives an empty text instead of a read past the end.
std::string at_or_empty(const std::vector<std::string>& values, std::size_t i) {
  return i < values.size() ? values[i] : std::string();
}

// The rows the context gives the run's boards, in the tool's order (none when it gives none).
std::vector<std::int64_t> context_rows(const Json& run) {
  // The order is kept because a position here is the tool's own board number less one;
  // close_journal_boards maps the tool's numbers back to rows by it.
  std::vector<std::int64_t> rows;
  if (run.is_object() && run.contains("boards") && run["boards"].is_array()) {
    for (const Json& board : run["boards"]) {
      if (board.is_object() && board.contains("board") && board["board"].is_number_integer()) {
        rows.push_back(board["board"].get<std::int64_t>());
      }
    }
  }
  return rows;
}

bool has_board_rows(const Json& run) { return !context_rows(run).empty(); }

// The rows of the run's boards in the tool's order: the context's, else 1..--batch_num.
std::vector<std::int64_t> run_rows(const std::vector<std::string>& args, const Json& run) {
  std::vector<std::int64_t> rows = context_rows(run);
  if (!rows.empty()) return rows;
  int count = 0;
  // stoi throws on a text that does not begin with a number, an empty one included. That counts as
  // 0 here and ends as the single row 1 below, so a run has at least one row.
  try {
    count = std::stoi(flag_value(args, "--batch_num"));
  } catch (...) {
    count = 0;
  }
  // A count of 4 gives rows 1, 2, 3, 4; a count of 500 stops at 64.
  for (int i = 1; i <= count && i <= 64; ++i) rows.push_back(i);
  if (rows.empty()) rows.push_back(1);
  return rows;
}

Json image_columns(const Json& image) {
  // The three columns are set together or are all null. Callers therefore test `image_digest`
  // alone to learn whether the identity is known, and a null one marks a record that still has to
  // be filled in.
  const bool ready = image.is_object() && image.value("state", "") == "ready";
  return Json{{"image_digest", ready ? image["digest"] : Json()},
              {"image_files", ready ? image["file_count"] : Json()},
              {"image_bytes", ready ? image["total_bytes"] : Json()}};
}

// Null unless the record names a station of an earlier success. `source` tells the page which side
// knew of it: "station" or "central".
Json flashed_before_answer(const Json& record, const char* source) {
  if (!record.value("flashed_before_station", Json()).is_string()) return nullptr;
  return Json{{"station", record["flashed_before_station"]},
              {"finished_at", record.value("flashed_before_at", Json())},
              {"source", source}};
}

}  // namespace

// Marks the records in the store, keeps a notice of them for the page, then wakes the sender. A
// failure is only logged, so it does not stop the run that open_journal_run is about to begin;
// that method calls this with mutex_ held.
void RecordsService::interrupt_orphans(StationStore& store) {
  auto orphans = store.interrupt_orphans();
  if (!orphans) {
    log(LogLevel::Error, "records", "the interrupted runs could not be marked: " + orphans.error());
    return;
  }
  if (orphans->empty()) return;
  log(LogLevel::Warn, "records",
      std::to_string(orphans->size()) + " board record(s) of runs the station did not finish are now interrupted");
  // Without `interrupted_` the records are still marked; only the notice is left out.
  if (interrupted_) {
    if (Status kept = interrupted_->add(*orphans); !kept) {
      log(LogLevel::Error, "records", "the interrupted runs' notice could not be kept: " + kept.error());
    }
  }
  if (sender_) sender_->wake();
}

// Writes one record per board plus a summary before any result is known, and returns the run's id.
// The later steps find the run by that id: close_journal_boards per result line, close_journal_run
// at the tool's end, complete_journal_run when the page reports.
Result<std::string> RecordsService::open_journal_run(const std::vector<std::string>& args, const Json& run,
                                                     std::int64_t started_at_ms) {
  auto where = places();
  if (!where) return fail(where.error());
  auto opened = store();
  if (!opened) return fail(opened.error());
  StationStore& station_store = **opened;
  {
    // Records left running by a process that is gone (a window of a run that went away
    // with its process) are told before a new run begins.
    std::lock_guard lock(mutex_);
    interrupt_orphans(station_store);
  }

  const Json context = run.is_object() ? run : Json::object();
  std::string run_id = text_of(context, "run_id");
  // The page may choose the id itself; a new one is made only when it sends none.
  if (run_id.empty()) run_id = new_uuid();
  std::vector<std::int64_t> rows = run_rows(args, context);
  // Only a text is taken as `retry_of`; anything else counts as null, which the retry check below
  // may still replace with the earlier run's id.
  Json retry_of = context.value("retry_of", Json()).is_string() ? context["retry_of"] : Json();
  const bool rows_from_page = has_board_rows(context);
  if (!rows_from_page) {
    // A page that sends no boards' numbers: its retry of its run before keeps that run's rows.
    std::lock_guard lock(journal_mutex_);
    // Only the newest remembered run is compared, and only if its rows were not given by a page
    // either. The `at` calls need every id in journal_order_ to have its entry in journal_runs_,
    // which is why both are changed under the same lock.
    if (!journal_order_.empty() && !journal_runs_.at(journal_order_.back()).rows_from_page) {
      const std::string& earlier_id = journal_order_.back();
      const JournalRun& earlier = journal_runs_.at(earlier_id);
      std::optional<std::vector<std::int64_t>> retried = retried_rows(args, earlier.args, earlier.rows);
      // When the retried rows equal the ones already worked out, nothing changes and retry_of
      // stays as the page sent it. Otherwise a run the tool would number 1, 2 can take the earlier
      // run's rows, for example 3 and 5.
      if (retried && *retried != rows) {
        rows = std::move(*retried);
        if (retry_of.is_null()) retry_of = earlier_id;
      }
    }
  }
  const Json boards = context.value("boards", Json::array());
  const RecordsSettings settings = load_records_settings(where->settings);
  const std::string image_dir = flag_value(args, "-i");
  // Never waited for at the start: the identity when it is known, else it is filled in later.
  const Json image = image_columns(image_dir.empty() ? Json() : images_.get(image_dir, nullptr));
  const ToolIdentity tool = where->tool ? tool_identity(*where->tool) : ToolIdentity{};
  const std::string started_at = iso_local(started_at_ms);
  const std::string recorded_at = iso_local(now_ms());
  const std::vector<std::string> ports = per_board(args, "--serial");
  const std::vector<std::string> addresses = per_board(args, "--board_ip");
  const Json recipe = context.value("recipe", Json());

  std::vector<Json> records;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json board = i < boards.size() && boards[i].is_object() ? boards[i] : Json::object();
    Json record = Json::object();
    record["record_id"] = new_uuid();
    record["run_id"] = run_id;
    record["retry_of"] = retry_of;
    record["station"] = settings.station.value;
    record["board"] = rows[i];
    record["port"] = at_or_empty(ports, i);
    record["board_ip"] = at_or_empty(addresses, i);
    record["uid"] = "";
    record["storage"] = "";
    set_run_arguments(record, args);
    record["image_dir"] = image_dir;
    record.update(image);
    record["tool_sha256"] = tool.sha256 ? Json(*tool.sha256) : Json();
    record["tool_version"] = tool.version ? Json(*tool.version) : Json();
    record["app_version"] = kAppVersion;
    record["started_at"] = started_at;
    record["finished_at"] = nullptr;
    // The record starts as "unfinished" with no end time. close_journal_boards overwrites the
    // result, uid, storage and finish time of each board the tool reports on.
    record["result"] = "unfinished";
    record["last_error"] = "";
    record["exit_code"] = nullptr;
    record["recorded_at"] = recorded_at;
    record["started_by"] = text_of(context, "started_by").empty() ? "operator" : text_of(context, "started_by");
    record["mode"] = text_of(context, "mode").empty() ? Json() : Json(text_of(context, "mode"));
    const bool has_recipe = recipe.is_object();
    record["recipe_name"] = has_recipe ? recipe.value("name", Json()) : Json();
    // A fractional version is cut to a whole number: 3.0 is stored as 3. A version that is not a
    // number becomes null.
    record["recipe_version"] = has_recipe && recipe.value("version", Json()).is_number()
                                   ? Json(recipe["version"].get<std::int64_t>())
                                   : Json();
    record["recipe_digest"] = has_recipe ? recipe.value("digest", Json()) : Json();
    record["work_order"] = text_of(context, "work_order").empty() ? Json() : Json(text_of(context, "work_order"));
    record["board_serial"] = text_of(board, "serial").empty() ? Json() : Json(text_of(board, "serial"));
    // Stored as 1 or 0, not as a boolean; the central queries compare this column with numbers.
    record["rework"] = board.value("rework", false) == true ? 1 : 0;
    records.push_back(std::move(record));
  }
  // The summary agrees with the records just built: four rows give 4 boards, 0 succeeded, 0 failed
  // and 4 unfinished.
  const Json summary{{"run_id", run_id},
                     {"retry_of", retry_of},
                     {"station", settings.station.value},
                     {"started_at", started_at},
                     {"finished_at", nullptr},
                     {"product", flag_value(args, "-p")},
                     {"image_digest", image["image_digest"]},
                     {"boards", rows.size()},
                     {"succeeded", 0},
                     {"failed", 0},
                     {"unfinished", rows.size()}};
  // The hold comes before open_run, so the records are never in the store without it and the
  // sender cannot take a run that is still going. A year stands for "until told otherwise":
  // close_journal_run sets a short hold and complete_journal_run releases it. If the write fails,
  // the hold is taken back.
  station_store.hold_run(run_id, std::chrono::steady_clock::now() + std::chrono::hours(24 * 365));
  if (Status written = station_store.open_run(summary, records); !written) {
    station_store.release_run(run_id);
    return fail(written.error());
  }

  // The run is remembered only once its records are written, so the closing methods ignore an id
  // whose opening failed.
  std::lock_guard lock(journal_mutex_);
  journal_runs_[run_id] = JournalRun{args, rows, image_dir, false, rows_from_page};
  journal_order_.push_back(run_id);
  // The 65th run pushes out the oldest. For a forgotten id the closing methods return without
  // doing anything, while journaled_run can still find its records in the store.
  while (journal_order_.size() > kRememberedRuns) {
    journal_runs_.erase(journal_order_.front());
    journal_order_.erase(journal_order_.begin());
  }
  return run_id;
}

// Takes a batch of board ends and writes them in one close_boards call. There is no result to
// return: an id that is not remembered is ignored and a failed write is logged.
void RecordsService::close_journal_boards(const std::string& run_id, const Json& ends) {
  std::vector<std::int64_t> rows;
  {
    // The lock covers only the copy of the rows, so the store is read and written without holding
    // up other users of the journal.
    std::lock_guard lock(journal_mutex_);
    auto found = journal_runs_.find(run_id);
    if (found == journal_runs_.end()) return;
    rows = found->second.rows;
  }
  auto opened = store();
  if (!opened) return;
  std::vector<std::pair<std::int64_t, Json>> closing;
  for (const Json& end : ends) {
    const std::int64_t tool_board = end.value("board", 0);
    // The tool numbers its boards from 1 in the order of the rows. With rows 3 and 5, tool board 2
    // is row 5; boards 0 and 3 fall outside and are skipped, which also keeps the index below in
    // range.
    if (tool_board < 1 || tool_board > static_cast<std::int64_t>(rows.size())) continue;
    const std::string uid = text_of(end, "uid");
    // An end without `success` counts as failed, and one without a time gets the present time.
    Json fields{{"result", end.value("success", false) ? "success" : "failed"},
                {"uid", uid},
                {"storage", text_of(end, "storage")},
                {"finished_at", iso_local(end.value("finished_at_ms", now_ms()))}};
    // The lookup comes before close_boards writes this batch, so a success being recorded here is
    // not found as its own predecessor. Without a uid there is nothing to look up.
    if (!uid.empty()) {
      // Flashed before, from the station's own records (the central database is asked
      // when the page completes the run: it may take seconds).
      if (auto earlier = (*opened)->last_success(uid); earlier && *earlier) {
        fields["flashed_before_station"] = (*earlier)->station;
        fields["flashed_before_at"] = (*earlier)->finished_at;
      }
    }
    closing.emplace_back(rows[tool_board - 1], std::move(fields));
  }
  if (closing.empty()) return;
  if (Status closed = (*opened)->close_boards(run_id, closing); !closed) {
    log(LogLevel::Error, "records", "the boards of run " + run_id + " could not be closed: " + closed.error());
  }
}

// Runs at the tool's end: fills in the image identity, closes the run with its exit code, then
// exchanges the long hold for a short one.
void RecordsService::close_journal_run(const std::string& run_id, int exit_code) {
  // A copy, so that journal_mutex_ is free during the image lookup and the store writes.
  JournalRun journaled;
  {
    std::lock_guard lock(journal_mutex_);
    auto found = journal_runs_.find(run_id);
    if (found == journal_runs_.end()) return;
    journaled = found->second;
  }
  auto opened = store();
  if (!opened) return;
  StationStore& station_store = **opened;
  // The image identity, if it has become known during the run.
  if (!journaled.image_dir.empty()) {
    const Json image = image_columns(images_.get(journaled.image_dir, nullptr));
    // Still unknown means the columns stay null, and complete_journal_run tries again, that time
    // waiting for the identity. The same holds if the write here fails, so its status is dropped.
    if (image["image_digest"].is_string()) {
      std::vector<std::pair<std::int64_t, Json>> all;
      for (std::int64_t row : journaled.rows) all.emplace_back(row, image);
      (void)station_store.complete_boards(run_id, all);
    }
  }
  if (Status closed =
          station_store.close_run(run_id, Json{{"exit_code", exit_code}, {"finished_at", iso_local(now_ms())}});
      !closed) {
    log(LogLevel::Error, "records", "run " + run_id + " could not be closed: " + closed.error());
  }
  // The page completes the run in a moment; the records go up with what it adds.
  const auto grace_over = std::chrono::steady_clock::now() + kPageGrace;
  station_store.hold_run(run_id, grace_over);
  // Asked for 10 ms after the hold's end, so that whoever is woken finds the hold already over.
  page_grace_over_.at(grace_over + std::chrono::milliseconds(10));
}

// Finds which journaled run a page's report belongs to. An id is looked for in memory, then in the
// store; without an id the arguments decide. Nullopt means that no journaled run matches.
std::optional<std::string> RecordsService::journaled_run(const Json& run, const std::vector<std::string>& args) {
  std::lock_guard lock(journal_mutex_);
  const std::string run_id = text_of(run, "run_id");
  if (!run_id.empty()) {
    // A remembered run is returned even if it has been completed before; only the search by
    // arguments skips completed ones.
    if (journal_runs_.contains(run_id)) return run_id;
  } else {
    // A page that does not know the run's id: the newest journaled run of its arguments
    // that no page has completed yet.
    for (auto it = journal_order_.rbegin(); it != journal_order_.rend(); ++it) {
      const JournalRun& candidate = journal_runs_.at(*it);
      // The arguments must match exactly. If the same command ran twice and neither run is
      // completed, the newer one is taken.
      if (!candidate.completed && candidate.args == args) return *it;
    }
  }
  if (run_id.empty()) return std::nullopt;
  // A run of an earlier process of this station (the page outlived nothing, but be sure).
  auto opened = store();
  if (!opened) return std::nullopt;
  auto records = (*opened)->run_records(run_id);
  if (records && !records->empty()) return run_id;
  return std::nullopt;
}

// Adds what only the page or a slower lookup knows to the stored records, in one write, then lets
// them go to the sender. An early return on failure leaves the run not completed and its hold in
// place, so the page can report again.
CommandResult RecordsService::complete_journal_run(const std::string& run_id, const Json& run) {
  auto opened = store();
  if (!opened) return fail(opened.error());
  StationStore& station_store = **opened;
  auto records = station_store.run_records(run_id);
  if (!records) return fail(records.error());
  // Keyed by row, so the page's order does not matter; if a row comes twice, the last entry wins.
  std::map<std::int64_t, Json> page_boards;
  for (const Json& board : run.value("boards", Json::array())) {
    if (board.is_object() && board.contains("board") && board["board"].is_number_integer()) {
      page_boards[board["board"].get<std::int64_t>()] = board;
    }
  }
  const SenderConnection central_at = sender_connection();
  RecordSender* sending = sender();
  // When the sender already knows that the central database cannot be reached, no connection is
  // tried and the page does not wait for a timeout.
  const bool known_unreachable = sending && !sending->status()["unreachable_since"].is_null();
  // The outer optional tells whether a connection was tried, the inner pointer whether it
  // succeeded. A failed try leaves a null pointer, so a run of four boards waits for one failure,
  // not four.
  std::optional<std::unique_ptr<CentralDatabase>> central;
  std::vector<std::pair<std::int64_t, Json>> completing;
  Json answers = Json::array();
  Json image;
  for (Json& record : *records) {
    const std::int64_t board = record.value("board", 0);
    Json fields = Json::object();
    const char* source = "station";
    if (auto page = page_boards.find(board); page != page_boards.end()) {
      const std::string last_error = text_of(page->second, "last_error");
      // The page only fills gaps: an error text or uid already in the station's record is kept.
      if (text_of(record, "last_error").empty() && !last_error.empty()) fields["last_error"] = last_error;
      if (text_of(record, "uid").empty() && !text_of(page->second, "uid").empty()) {
        fields["uid"] = text_of(page->second, "uid");
        // Copied into the record as well, because the lookup of an earlier success below reads the
        // uid from there.
        record["uid"] = fields["uid"];
      }
    }
    if (record.value("image_digest", Json()).is_null() && !text_of(record, "image_dir").empty()) {
      // This waits, unlike the lookups with `get`. image_columns returns an object even for an
      // unknown identity, so `image` is no longer null after the first wait and the run's other
      // boards reuse the answer.
      if (image.is_null()) image = image_columns(images_.wait(text_of(record, "image_dir")));
      if (image["image_digest"].is_string()) fields.update(image);
    }
    const std::string uid = text_of(record, "uid");
    // The central database is asked only for a board with a uid for which the station's own
    // records gave no earlier success.
    if (!uid.empty() && !record.value("flashed_before_station", Json()).is_string() && !central_at.connection.empty() &&
        !known_unreachable) {
      if (!central) {
        auto connected = CentralDatabase::connect(central_at.connection, central_at.password, kCentralLookupSeconds);
        central = connected ? std::move(*connected) : nullptr;
      }
      if (*central) {
        // The finish times are compared as instants, since one moment can be written with
        // different offsets: 10:00+02:00 and 08:00Z are equal.
        auto there = (*central)->last_success(uid);
        // The record itself, when it has been sent already, is no earlier success.
        if (there && *there &&
            !((*there)->station == text_of(record, "station") &&
              parse_iso((*there)->finished_at) == parse_iso(text_of(record, "finished_at")))) {
          fields["flashed_before_station"] = (*there)->station;
          fields["flashed_before_at"] = (*there)->finished_at;
          // The record gets the new fields too, because flashed_before_answer reads the record and
          // not `fields`.
          record.update(fields);
          source = "central";
        }
      }
    }
    if (!fields.empty()) completing.emplace_back(board, fields);
    answers.push_back(Json{{"board", board},
                           {"record_id", record["record_id"]},
                           {"flashed_before", flashed_before_answer(record, source)}});
  }
  // Boards that gained nothing are left out, and with none left the store is not written at all.
  if (!completing.empty()) {
    if (Status completed = station_store.complete_boards(run_id, completing); !completed) {
      return fail(completed.error());
    }
  }
  {
    std::lock_guard lock(journal_mutex_);
    if (auto found = journal_runs_.find(run_id); found != journal_runs_.end()) found->second.completed = true;
  }
  // Released only after the additions are written, so the records are sent with them; the wake
  // then saves waiting for the sender's next turn.
  station_store.release_run(run_id);
  if (sending) sending->wake();
  return Json{{"run_id", run_id}, {"records", std::move(answers)}};
}

// The store is opened first only to report its failure; the list itself comes from `interrupted_`.
CommandResult RecordsService::interrupted_runs() {
  auto opened = store();
  if (!opened) return fail(opened.error());
  auto runs = interrupted_->list();
  if (!runs) return fail(runs.error());
  return *runs;
}

CommandResult RecordsService::acknowledge_interrupted_runs(const std::vector<std::string>& run_ids) {
  auto opened = store();
  if (!opened) return fail(opened.error());
  if (Status done = interrupted_->acknowledge(run_ids); !done) return fail(done.error());
  // A null answer, as the command's declared result type says: there is nothing to tell but
  // success.
  return nullptr;
}

}  // namespace quarn::records
