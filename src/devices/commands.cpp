#include "devices/commands.h"

#include <iostream>

#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "devices/driver_service.h"
#include "platform/serial_ports.h"

namespace quarn {

namespace {

CommandResult run_driver_operation(const std::string& driver, DriverOperation operation, const char* success) {
  if (Status done = manage_driver(driver, operation, std::cout); !done) return fail(done.error());
  return success;
}

}  // namespace

void register_device_commands(Dispatcher& dispatcher) {
  dispatcher.add(task<std::vector<std::string>>("list_serial_ports", [] {
    auto names = platform::enumerate_serial_ports();
    if (!names) return CommandResult::failure("Error listing serial ports: " + names.error());
    return CommandResult::success(Json(*names));
  }));

  // Driver name -> its state.
  dispatcher.add(task<Shape<"Record<string, string>">>("scan_drivers", [] {
    auto records = enumerate_driver_store();
    if (!records) return CommandResult::failure(records.error());
    return CommandResult::success(build_driver_inventory(*records, std::cout));
  }));

  dispatcher.add(task<std::string>("install_driver", args(text("driverName")), [](const std::string& driver) {
    return run_driver_operation(driver, DriverOperation::Install, "Driver installation successful");
  }));

  dispatcher.add(task<std::string>("uninstall_driver", args(text("driverName")), [](const std::string& driver) {
    return run_driver_operation(driver, DriverOperation::Uninstall, "Driver uninstallation successful");
  }));
}

}  // namespace quarn
