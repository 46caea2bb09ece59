#pragma once

#include "base/version.h"  // kAppVersion

namespace quarn {

inline constexpr const char* kProductName = "quarn-gui";
// Names the per-user folders (language file, the window host's local store).
inline constexpr const char* kAppIdentifier = "com.tavexa.quarn.gui";

}  // namespace quarn
