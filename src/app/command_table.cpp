#include "app/command_table.h"

#include <set>
#include <sstream>

#include "base/app_identity.h"
#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "bridge/events.h"
#include "config/commands.h"
#include "config/config_directory.h"
#include "config/config_loader.h"
#include "devices/commands.h"
#include "flashing/commands.h"
#include "images/commands.h"
#include "records/commands.h"

namespace quarn {

namespace {

// The product names of the installed configuration, as the burn page offers them.
Result<std::set<std::string>> installed_products() {
  Result<std::filesystem::path> directory = config_directory();
  if (!directory) return fail(directory.error());
  std::ostringstream quiet;
  ConfigLoader loader(*directory, quiet, quiet);
  Result<Json> configs = loader.load_all_configs();
  if (!configs) return fail(configs.error());
  std::set<std::string> products;
  if (configs->contains("product_configs") && (*configs)["product_configs"].is_object()) {
    for (const auto& [name, product] : (*configs)["product_configs"].items()) products.insert(name);
  }
  return products;
}

}  // namespace

ApplicationServices::ApplicationServices(std::shared_ptr<Emitter> events)
    : records(records::application_places, image_identities, std::move(events)),
      recipes(records::application_recipe_places, installed_products) {
  tool_runner.set_journal(&run_journal);
}

void register_all_commands(Dispatcher& dispatcher, ApplicationServices& services) {
  dispatcher.add(at_once<std::string>("get_app_version", [] { return CommandResult::success(kAppVersion); }));
  // From the main window's interface to the progress window at a new start: the run's
  // batch, the interface language and, for a retry, the rows to run again.
  dispatcher.declare_event(
      event<Shape<"{ batchNum?: unknown; locale?: unknown; retry?: unknown }">>(events::kRefreshStatus));
  register_flashing_commands(
      dispatcher, services.tool_runner,
      [&services](const std::vector<std::string>& tool_args, Json& run) {
        return services.recipes.check_run(tool_args, run);
      },
      [&services](const std::string& run_id) { return recorded_boards(services.records, run_id); });
  register_config_commands(dispatcher);
  register_image_commands(dispatcher);
  register_device_commands(dispatcher, services.devices);
  register_records_commands(dispatcher, services.records, services.image_identities, services.recipes);
}

}  // namespace quarn
