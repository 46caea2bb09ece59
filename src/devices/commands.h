/*
 * Declares the one call that adds the device commands to a dispatcher.
 */
#pragma once

namespace quarn {

class Dispatcher;

void register_device_commands(Dispatcher& dispatcher);

}  // namespace quarn
