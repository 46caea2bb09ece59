#pragma once

namespace quarn {

class Dispatcher;

// Registers every backend command; the application and the headless driver share it.
void register_all_commands(Dispatcher& dispatcher);

}  // namespace quarn
