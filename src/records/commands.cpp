#include "records/commands.h"

#include "bridge/dispatcher.h"
#include "records/image_identity.h"
#include "records/records_service.h"

namespace quarn {

void register_records_commands(Dispatcher& dispatcher) {
  using records::application_records;
  dispatcher.add(Command::task("get_image_identity", [](const Arguments& args, CommandContext& ctx) -> CommandResult {
    auto dir = args.string("dirPath");
    if (!dir) return fail(dir.error());
    return records::application_image_identities().get(*dir, ctx.emitter);
  }));
  dispatcher.add(Command::task("record_burn_run", [](const Arguments& args, CommandContext& ctx) -> CommandResult {
    const Json run = args.value("run");
    if (run.is_null()) return fail("missing required argument `run` for command `record_burn_run`");
    application_records().remember(ctx.emitter);
    return application_records().record_burn_run(run);
  }));
  dispatcher.add(Command::task("find_board_records", [](const Arguments& args, CommandContext& ctx) -> CommandResult {
    auto uid = args.string("uid");
    if (!uid) return fail(uid.error());
    application_records().remember(ctx.emitter);
    return application_records().find_board_records(*uid);
  }));
  dispatcher.add(Command::task("list_recent_runs", [](const Arguments& args, CommandContext& ctx) -> CommandResult {
    auto limit = args.optional_number("limit", 20, 1, 1000);
    if (!limit) return fail(limit.error());
    application_records().remember(ctx.emitter);
    return application_records().list_recent_runs(*limit);
  }));
  dispatcher.add(Command::task("get_records_settings", [](const Arguments&, CommandContext& ctx) {
    application_records().remember(ctx.emitter);
    return application_records().get_settings();
  }));
  dispatcher.add(Command::task("save_records_settings", [](const Arguments& args, CommandContext&) -> CommandResult {
    auto station = args.string("station");
    if (!station) return fail(station.error());
    auto connection = args.string("connection");
    if (!connection) return fail(connection.error());
    auto password = args.optional_string("password");
    if (!password) return fail(password.error());
    return application_records().save_settings(*station, *connection, *password);
  }));
  dispatcher.add(Command::task("test_records_connection", [](const Arguments& args, CommandContext&) -> CommandResult {
    auto connection = args.string("connection");
    if (!connection) return fail(connection.error());
    auto password = args.optional_string("password");
    if (!password) return fail(password.error());
    return application_records().test_connection(*connection, *password);
  }));
  dispatcher.add(Command::task("acknowledge_records_notices", [](const Arguments&, CommandContext&) {
    return application_records().acknowledge_store_notices(std::nullopt);
  }));
  dispatcher.add(Command::task("get_records_status", [](const Arguments&, CommandContext& ctx) {
    application_records().remember(ctx.emitter);
    return application_records().get_status();
  }));
}

}  // namespace quarn
