#include "devices/commands.h"

#include "bridge/dispatcher.h"

namespace quarn {

void register_device_commands(Dispatcher& dispatcher) { (void)dispatcher; }

}  // namespace quarn
