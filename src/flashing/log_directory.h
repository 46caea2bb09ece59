#pragma once

#include <filesystem>

#include "bridge/command.h"

namespace quarn {

// The working directory joined with "logs", computed afresh on every call;
// "get current directory failed: ..." when the working directory is unknown.
Result<std::filesystem::path> log_directory();

// `open_log_directory`: makes sure the folder exists and opens it in the file manager.
CommandResult open_log_directory();

}  // namespace quarn
