#include "devices/commands.h"

#include <iostream>

#include "bridge/dispatcher.h"
#include "devices/driver_service.h"
#include "platform/serial_ports.h"

namespace quarn {

namespace {

CommandResult run_driver_operation(const Json& args, DriverOperation operation, const char* success) {
  if (auto error = manage_driver(args.at("driverName").get<std::string>(), operation, std::cout)) {
    return CommandResult::failure(error->message());
  }
  return CommandResult::success(success);
}

}  // namespace

void register_device_commands(Dispatcher& dispatcher) {
  dispatcher.add(Command::task("list_serial_ports", {}, [](const Json&, CommandContext&) {
    std::vector<std::string> names;
    std::string error;
    if (!platform::enumerate_serial_ports(names, error)) {
      return CommandResult::failure("Error listing serial ports: " + error);
    }
    return CommandResult::success(Json(names));
  }));

  dispatcher.add(Command::task("scan_drivers", {}, [](const Json&, CommandContext&) {
    std::vector<DriverStoreRecord> records;
    if (auto error = enumerate_driver_store(records)) return CommandResult::failure(error->message());
    return CommandResult::success(build_driver_inventory(records, std::cout));
  }));

  dispatcher.add(
      Command::task("install_driver", {{"driverName", ArgType::String}}, [](const Json& args, CommandContext&) {
        return run_driver_operation(args, DriverOperation::Install, "Driver installation successful");
      }));

  dispatcher.add(
      Command::task("uninstall_driver", {{"driverName", ArgType::String}}, [](const Json& args, CommandContext&) {
        return run_driver_operation(args, DriverOperation::Uninstall, "Driver uninstallation successful");
      }));
}

}  // namespace quarn
