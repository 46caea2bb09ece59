#pragma once

#include <string>

#include "bridge/command.h"

namespace quarn {

// `save_text_file`: writes `text` (UTF-8, as given) to the file named by `path` (UTF-8)
// through a temporary file in the same folder, then renames it, and answers null. The
// folder must exist. A failure answers "save text file failed: " + the system's text and
// leaves no new file behind, and an existing file as it was.
CommandResult save_text_file(const std::string& path, const std::string& text);

}  // namespace quarn
