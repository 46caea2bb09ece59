#include "flashing/commands.h"

#include "bridge/dispatcher.h"

namespace quarn {

void register_flashing_commands(Dispatcher& dispatcher) { (void)dispatcher; }

}  // namespace quarn
