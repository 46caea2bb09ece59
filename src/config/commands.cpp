#include "config/commands.h"

#include "bridge/dispatcher.h"

namespace quarn {

void register_config_commands(Dispatcher& dispatcher) { (void)dispatcher; }

}  // namespace quarn
