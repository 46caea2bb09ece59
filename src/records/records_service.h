#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/command.h"
#include "bridge/json.h"
#include "records/image_identity.h"
#include "records/record_sender.h"
#include "records/station_store.h"

namespace quarn::records {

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

  CommandResult record_burn_run(const Json& run);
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
};

// The application's places: the store in the user's data folder, the settings beside
// user_language.json, the tool beside the executable.
Result<RecordsPlaces> application_places();

// Reads the `run` argument of record_burn_run and the tool flags of its argument list:
// the value after `flag`, empty when absent.
std::string flag_value(const std::vector<std::string>& args, const std::string& flag);

}  // namespace quarn::records
