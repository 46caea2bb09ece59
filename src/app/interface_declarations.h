#pragma once

#include <string>

namespace quarn {

class Dispatcher;

// The TypeScript module that declares every command and event of `table` for the
// interface: their names as constants, each command's arguments and answer, each event's
// payload.
std::string interface_declarations(const Dispatcher& table);

// The same for the application's command table: ui/src/host/commands.ts.
std::string application_interface_declarations();

}  // namespace quarn
