#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "bridge/command.h"

namespace quarn {

// The working directory joined with "logs", computed afresh on every call; nothing with
// `error` set to "get current directory failed: ..." when the working directory is unknown.
std::optional<std::filesystem::path> log_directory(std::string& error);

// `open_log_directory`: makes sure the folder exists and opens it in the file manager.
CommandResult open_log_directory();

}  // namespace quarn
