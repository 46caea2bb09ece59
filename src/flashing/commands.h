/*
 * Declares the one call that adds the flashing commands to a dispatcher.
 */
#pragma once

namespace quarn {

class Dispatcher;

void register_flashing_commands(Dispatcher& dispatcher);

}  // namespace quarn
