/*
 * Connects the records commands and events, by name, to the objects that answer them. Each task
 * pairs a declared answer type and arguments with a lambda that forwards to the records service or
 * the image identities. The journal, recipe and yield commands are added by their own functions,
 * called at the end, so one call to this registration covers the whole group.
 */
#include "records/commands.h"

#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "bridge/events.h"
#include "records/image_identity.h"
#include "records/journal_commands.h"
#include "records/recipe_commands.h"
#include "records/records_service.h"

namespace quarn {

namespace {

// The records' answer types, declared by the interface in records/api.ts.
using ImageIdentityJson = Shape<"ImageIdentity", "records/api">;
using RunToRecordJson = Shape<"RunToRecord", "records/api">;
using RecordedRunJson = Shape<"RecordedRun", "records/api">;
using BoardRecordsJson = Shape<"BoardRecords", "records/api">;
using RecentRunJson = Shape<"RecentRun", "records/api">;
using RecordsSettingsJson = Shape<"RecordsSettings", "records/api">;
using RecordsStatusJson = Shape<"RecordsStatus", "records/api">;

}  // namespace

// The lambdas capture `service` and `identities` by reference and are kept in the dispatcher's
// tasks, so both objects must outlive any command that can still run.
void register_records_commands(Dispatcher& dispatcher, records::RecordsService& service,
                               records::ImageIdentities& identities, records::RecipeService& recipes) {
  dispatcher.declare_event(event<ImageIdentityJson>(events::kImageIdentity));
  dispatcher.declare_event(event<RecordsStatusJson>(events::kRecordsStatus));

  // The caller's emitter goes along with the folder because the answer may be just a first
  // snapshot in state `computing`; progress and the final digest then arrive as image_identity
  // events through that emitter.
  dispatcher.add(task<ImageIdentityJson>(
      "get_image_identity", args(text("dirPath")),
      [&identities](CommandContext& ctx, const std::string& dir) { return identities.get(dir, ctx.emitter); }));
  dispatcher.add(task<RecordedRunJson>("record_burn_run", args(json<RunToRecordJson>("run")),
                                       [&service](const Json& run) { return service.record_burn_run(run); }));
  dispatcher.add(task<BoardRecordsJson>("find_board_records", args(text("uid")), [&service](const std::string& uid) {
    return service.find_board_records(uid);
  }));
  dispatcher.add(task<ListOf<RecentRunJson>>("list_recent_runs", args(number("limit", 20, 1, 1000)),
                                             [&service](int limit) { return service.list_recent_runs(limit); }));
  dispatcher.add(task<RecordsSettingsJson>("get_records_settings", [&service] { return service.get_settings(); }));
  // The password stays optional all the way to the service, which can thus tell one that was left
  // out from one given as empty. The answer type is null: success carries no value.
  dispatcher.add(task<std::nullptr_t>("save_records_settings",
                                      args(text("station"), text("connection"), optional_text("password")),
                                      [&service](const std::string& station, const std::string& connection,
                                                 const std::optional<std::string>& password) {
                                        return service.save_settings(station, connection, password);
                                      }));
  // Takes the connection from its arguments, so settings can be tried out before
  // save_records_settings is called with them.
  dispatcher.add(
      task<std::string>("test_records_connection", args(text("connection"), optional_text("password")),
                        [&service](const std::string& connection, const std::optional<std::string>& password) {
                          return service.test_connection(connection, password);
                        }));
  dispatcher.add(task<RecordsStatusJson>("get_records_status", [&service] { return service.get_status(); }));
  // This command has no arguments, so it names no particular notices and passes nullopt. It
  // answers with the same status type as get_records_status, which spares the caller a second
  // request.
  dispatcher.add(task<RecordsStatusJson>("acknowledge_records_notices",
                                         [&service] { return service.acknowledge_store_notices(std::nullopt); }));
  register_journal_commands(dispatcher, service);
  register_recipe_commands(dispatcher, recipes);
  register_yield_commands(dispatcher, service);
}

}  // namespace quarn
