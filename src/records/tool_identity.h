#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::records {

// The flashing tool that ran: the SHA-256 of its executable, and its version where the
// tool states one.
struct ToolIdentity {
  std::optional<std::string> sha256;   // nothing when the file cannot be read
  std::optional<std::string> version;  // the tool states none today
};

// The identity of the executable at `tool`, cached by path, size and modification time.
ToolIdentity tool_identity(const std::filesystem::path& tool);
// The tool beside the application's executable.
std::optional<std::filesystem::path> application_tool_path();

}  // namespace quarn::records
