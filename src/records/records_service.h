#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/command.h"
#include "bridge/json.h"
#include "records/image_identity.h"
#include "records/interrupted_runs.h"
#include "records/later_wake.h"
#include "records/record_sender.h"
#include "records/station_store.h"

namespace quarn::records {

// How long a lookup in the central database may take before the answer goes without it.
inline constexpr int kCentralLookupSeconds = 2;

struct RecordsPlaces {
  std::filesystem::path store;     // the station store's file
  std::filesystem::path settings;  // records_settings.json
  std::optional<std::filesystem::path> tool;
};

// The records of one application: the station store (opened at first use), the sender
// behind it, the settings and the lookups. Every command body of the records is a method.
class RecordsService {
 public:
  using Places = std::function<Result<RecordsPlaces>()>;
  // Status events go through `events` (the application's emitter) from the start.
  RecordsService(Places places, ImageIdentities& images, std::shared_ptr<Emitter> events,
                 SenderOptions sender_options = {});
  ~RecordsService();

  // What the page knows of an ended run: completes the journal's records of it (by its
  // `run_id`, or for a page that sends none the last journaled run of the same arguments),
  // else records the run whole.
  CommandResult record_burn_run(const Json& run);

  // The run journal, called by the runner on its relay thread (see flashing/run_journal.h).
  // Opens a `running` record per board of the run, each started at `started_at_ms`;
  // answers the run's id.
  Result<std::string> open_journal_run(const std::vector<std::string>& args, const Json& run,
                                       std::int64_t started_at_ms);
  // `ends`: [{board (the tool's number), success, uid, storage, finished_at_ms}].
  void close_journal_boards(const std::string& run_id, const Json& ends);
  void close_journal_run(const std::string& run_id, int exit_code);
  // The runs left interrupted by a station that stopped, until acknowledged.
  CommandResult interrupted_runs();
  CommandResult acknowledge_interrupted_runs(const std::vector<std::string>& run_ids);
  CommandResult find_board_records(const std::string& uid);
  CommandResult list_recent_runs(int limit);
  CommandResult get_settings();
  CommandResult save_settings(const std::string& station, const std::string& connection,
                              const std::optional<std::string>& password);
  // Succeeds only when the login and a query on `burn_records` (or its creation) did, and
  // the account may insert; a failure answers the driver's text as the command's error.
  CommandResult test_connection(const std::string& connection, const std::optional<std::string>& password);
  // The sender's state (record_sender.h) with `store`: the station store's health
  // (station_store.h), its notices kept until acknowledged.
  CommandResult get_status();
  // Takes the store's notices up to `up_to` (all when absent); answers the new state.
  CommandResult acknowledge_store_notices(std::optional<std::int64_t> up_to);

  // Opens the store and starts the sender when not done yet.
  Result<StationStore*> store();
  RecordSender* sender();
  // Where the central database is (empty: none) and this station's name, read now.
  SenderConnection sender_connection();

 private:
  std::optional<std::string> stored_password();
  Result<RecordsPlaces> places();
  // Records of processes that are gone become interrupted, join the queue and the notice.
  void interrupt_orphans(StationStore& store);
  CommandResult complete_journal_run(const std::string& run_id, const Json& run);
  // The journaled run a page's record_burn_run is about, if any.
  std::optional<std::string> journaled_run(const Json& run, const std::vector<std::string>& args);

  // A run the journal holds, as long as this process lives.
  struct JournalRun {
    std::vector<std::string> args;
    std::vector<std::int64_t> rows;  // rows[i]: the row of the tool's board i + 1
    std::string image_dir;
    bool completed = false;       // the page told what it knew
    bool rows_from_page = false;  // the page sent the boards' numbers
  };
  std::mutex journal_mutex_;
  std::map<std::string, JournalRun> journal_runs_;
  std::vector<std::string> journal_order_;  // run ids, oldest first
  std::unique_ptr<InterruptedRuns> interrupted_;

  Places places_source_;
  ImageIdentities& images_;
  SenderOptions sender_options_;
  std::mutex places_mutex_;  // apart: the sender reads the settings while `mutex_` is held
  std::optional<RecordsPlaces> places_;
  std::mutex mutex_;
  std::unique_ptr<StationStore> store_;
  std::unique_ptr<RecordSender> sender_;
  std::mutex emitter_mutex_;  // apart: events go out from the sender's and the store's threads
  std::shared_ptr<Emitter> emitter_;
  StationStore* health_source_ = nullptr;
  // Wakes the sender when a run's wait for its page is over. Last: its thread ends first.
  LaterWake page_grace_over_{[this] {
    if (RecordSender* sending = sender()) sending->wake();
  }};
};

// The application's places: the store in the user's data folder, the settings beside
// user_language.json, the tool beside the executable.
Result<RecordsPlaces> application_places();

// Reads the `run` argument of record_burn_run and the tool flags of its argument list:
// the value after `flag`, empty when absent.
std::string flag_value(const std::vector<std::string>& args, const std::string& flag);
// A record's members that the run's tool arguments name: product, link type, download
// mode, storage and firmware type.
void set_run_arguments(Json& record, const std::vector<std::string>& args);

}  // namespace quarn::records
