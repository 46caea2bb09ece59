/*
 * Registers the four device commands with the dispatcher: listing serial ports, scanning drivers,
 * installing a driver and uninstalling one. A handler calls the platform or driver service
 * function and passes its error text on as the command's failure. Install and uninstall share one
 * helper and differ only in the operation and the success text.
 */
#include "devices/commands.h"

#include <iostream>

#include "bridge/dispatcher.h"
#include "devices/driver_service.h"
#include "platform/serial_ports.h"

namespace quarn {

namespace {

CommandResult run_driver_operation(const Arguments& args, DriverOperation operation, const char* success) {
  auto driver = args.string("driverName");
  if (!driver) return fail(driver.error());
  // Success does not always mean the driver is in place: a batch script has only been started by
  // then, while an installer program has run and exited with 0.
  if (Status done = manage_driver(*driver, operation, std::cout); !done) return fail(done.error());
  return success;
}

}  // namespace

void register_device_commands(Dispatcher& dispatcher) {
  dispatcher.add(Command::task("list_serial_ports", [](const Arguments&, CommandContext&) {
    auto names = platform::enumerate_serial_ports();
    if (!names) return CommandResult::failure("Error listing serial ports: " + names.error());
    return CommandResult::success(Json(*names));
  }));

  dispatcher.add(Command::task("scan_drivers", [](const Arguments&, CommandContext&) {
    auto records = enumerate_driver_store();
    if (!records) return CommandResult::failure(records.error());
    return CommandResult::success(build_driver_inventory(*records, std::cout));
  }));

  dispatcher.add(Command::task("install_driver", [](const Arguments& args, CommandContext&) {
    return run_driver_operation(args, DriverOperation::Install, "Driver installation successful");
  }));

  dispatcher.add(Command::task("uninstall_driver", [](const Arguments& args, CommandContext&) {
    return run_driver_operation(args, DriverOperation::Uninstall, "Driver uninstallation successful");
  }));
}

}  // namespace quarn
