/*
 * Declares the registration of the device commands; its reference parameters need only forward
 * declarations.
 */
#pragma once

namespace quarn {

class Dispatcher;
struct DeviceServices;

void register_device_commands(Dispatcher& dispatcher, DeviceServices& devices);

}  // namespace quarn
