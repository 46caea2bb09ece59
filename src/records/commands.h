/*
 * Declares the registration of the records commands, with Dispatcher only forward-declared.
 */
#pragma once

namespace quarn {

class Dispatcher;
void register_records_commands(Dispatcher& dispatcher);

}  // namespace quarn
