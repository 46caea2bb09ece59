/*
 * Declares the hook that adds the image commands to a dispatcher.
 */
#pragma once

namespace quarn {

class Dispatcher;

void register_image_commands(Dispatcher& dispatcher);

}  // namespace quarn
