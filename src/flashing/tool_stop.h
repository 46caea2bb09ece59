#pragma once

#include <string>

#include "bridge/command.h"

namespace quarn {

// Ends every process of `image_name` and says how it went: "Success: ..." or "Error: ...".
// On success "[System] Process terminated via taskkill" is emitted through `emitter`.
std::string terminate_by_image_name(const std::string& image_name, Emitter* emitter);

// `stop_quarn`: ends every running flashing tool, wherever it was started.
CommandResult stop_tool(Emitter* emitter);

}  // namespace quarn
