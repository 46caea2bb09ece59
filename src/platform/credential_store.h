#pragma once

#include <optional>
#include <string>

#include "bridge/result.h"

namespace quarn::platform {

// The operating system's store of secrets for one named secret of this application: the
// Secret Service through libsecret on Linux, the Credential Manager on Windows. The value
// never leaves memory by any other way.
Result<std::optional<std::string>> read_secret(const std::string& name);
Status store_secret(const std::string& name, const std::string& value);
// Removing an absent secret is not a failure.
Status remove_secret(const std::string& name);

}  // namespace quarn::platform
