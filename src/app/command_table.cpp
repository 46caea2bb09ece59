#include "app/command_table.h"

#include "base/app_identity.h"
#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "bridge/events.h"
#include "config/commands.h"
#include "devices/commands.h"
#include "flashing/commands.h"
#include "images/commands.h"
#include "records/commands.h"

namespace quarn {

ApplicationServices::ApplicationServices(std::shared_ptr<Emitter> events)
    : records(records::application_places, image_identities, std::move(events)) {}

void register_all_commands(Dispatcher& dispatcher, ApplicationServices& services) {
  dispatcher.add(at_once<std::string>("get_app_version", [] { return CommandResult::success(kAppVersion); }));
  // From the main window's interface to the progress window at a new start: the run's
  // batch, the interface language and, for a retry, the rows to run again.
  dispatcher.declare_event(
      event<Shape<"{ batchNum?: unknown; locale?: unknown; retry?: unknown }">>(events::kRefreshStatus));
  register_flashing_commands(dispatcher, services.tool_runner);
  register_config_commands(dispatcher);
  register_image_commands(dispatcher);
  register_device_commands(dispatcher);
  register_records_commands(dispatcher, services.records, services.image_identities);
}

}  // namespace quarn
