#pragma once

#include <string>
#include <vector>

namespace quarn::platform {

// The flashing tool's file name beside the executable: "quarn.exe" on Windows, "quarn"
// elsewhere.
std::string tool_file_name();

// The image (process) name by which every running tool is ended: "quarn.exe" on
// Windows, "quarn" elsewhere.
std::string tool_image_name();

struct ProgramCall {
  std::string program;  // a bare name is looked up on PATH
  std::vector<std::string> args;
};

// The program that forcibly ends every process of `image_name`; it exits 0 when it ended
// at least one and non-zero otherwise, and writes its complaints to standard error.
// Windows: taskkill /IM <image> /F. Linux: pkill -KILL -x <image>.
ProgramCall kill_by_image_name_call(const std::string& image_name);

}  // namespace quarn::platform
