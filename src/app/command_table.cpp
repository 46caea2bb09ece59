#include "app/command_table.h"

#include "base/app_identity.h"
#include "bridge/dispatcher.h"
#include "config/commands.h"
#include "devices/commands.h"
#include "flashing/commands.h"
#include "images/commands.h"
#include "records/commands.h"

namespace quarn {

void register_all_commands(Dispatcher& dispatcher) {
  dispatcher.add(Command::answered_at_once("get_app_version", [] { return CommandResult::success(kAppVersion); }));
  register_flashing_commands(dispatcher);
  register_config_commands(dispatcher);
  register_image_commands(dispatcher);
  register_device_commands(dispatcher);
  register_records_commands(dispatcher);
}

}  // namespace quarn
