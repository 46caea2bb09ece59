#include "images/commands.h"

#include "bridge/dispatcher.h"

namespace quarn {

void register_image_commands(Dispatcher& dispatcher) { (void)dispatcher; }

}  // namespace quarn
