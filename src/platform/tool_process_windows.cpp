/*
 * Answers the tool's names with their .exe suffix, because taskkill matches /IM against the full
 * image name.
 */
#include "platform/tool_process.h"

namespace quarn::platform {

std::string tool_file_name() { return "quarn.exe"; }

std::string tool_image_name() { return "quarn.exe"; }

ProgramCall kill_by_image_name_call(const std::string& image_name) { return {"taskkill", {"/IM", image_name, "/F"}}; }

}  // namespace quarn::platform
