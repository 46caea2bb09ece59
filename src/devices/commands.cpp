/*
 * Registers the serial port, address probe and driver commands with the dispatcher, along with the
 * event that carries port lists. The handlers call the device services and turn their results into
 * command results, passing on the error text. The driver handlers need no shared state, while the
 * others work on the one DeviceServices passed in.
 */
#include "devices/commands.h"

#include <iostream>

#include "bridge/declare.h"
#include "bridge/dispatcher.h"
#include "devices/device_services.h"
#include "devices/driver_service.h"

namespace quarn {

namespace {

// A batch script counts as done once it has been started, so for such a driver the success text
// says nothing of how the script ended.
CommandResult run_driver_operation(const std::string& driver, DriverOperation operation, const char* success) {
  if (Status done = manage_driver(driver, operation, std::cout); !done) return fail(done.error());
  return success;
}

}  // namespace

// The port and probe handlers keep a reference to `devices`, which must outlive their last call.
void register_device_commands(Dispatcher& dispatcher, DeviceServices& devices) {
  dispatcher.add(task<std::vector<std::string>>("list_serial_ports", [&devices] {
    auto names = devices.lister();
    if (!names) return CommandResult::failure("Error listing serial ports: " + names.error());
    return CommandResult::success(Json(*names));
  }));

  // Hands-free starts follow the boards: the port list on every change, and which board
  // addresses answer.
  dispatcher.declare_event(event<std::vector<std::string>>(SerialPortWatching::kEvent));
  dispatcher.add(task<std::nullptr_t>("watch_serial_ports", [&devices](CommandContext& ctx) {
    devices.watching.start(ctx.emitter);
    return CommandResult::success();
  }));
  dispatcher.add(task<std::nullptr_t>("stop_watching_serial_ports", [&devices] {
    devices.watching.stop();
    return CommandResult::success();
  }));
  dispatcher.add(task<Shape<"{ answering: string[]; refused: Record<string, string> }">>(
      "probe_board_addresses", args(texts("addresses")), [&devices](const std::vector<std::string>& addresses) {
        // Fails as a whole just for too many addresses; one that cannot be probed is listed under
        // `refused` and the command still succeeds.
        auto answer = devices.probe.probe(addresses);
        if (!answer) return CommandResult::failure(answer.error());
        return CommandResult::success(Json{{"answering", answer->answering}, {"refused", answer->refused}});
      }));

  // Driver name -> its state.
  dispatcher.add(task<Shape<"Record<string, string>">>("scan_drivers", [] {
    // A failed listing fails the scan instead of showing the drivers as absent.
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
