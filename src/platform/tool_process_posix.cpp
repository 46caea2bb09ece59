#include "platform/tool_process.h"

namespace quarn::platform {

std::string tool_file_name() { return "quarn"; }

std::string tool_image_name() { return "quarn"; }

// -x: the whole process name must match, so "quarn-gui" is never hit.
ProgramCall kill_by_image_name_call(const std::string& image_name) { return {"pkill", {"-KILL", "-x", image_name}}; }

}  // namespace quarn::platform
