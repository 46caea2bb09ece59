/*
 * Declares the hook that adds configuration and language commands to a dispatcher.
 */
#pragma once

namespace quarn {

class Dispatcher;

void register_config_commands(Dispatcher& dispatcher);

}  // namespace quarn
