#pragma once

namespace quarn {

inline constexpr const char* kProductName = "quarn-gui";
inline constexpr const char* kAppVersion = "1.2.0";
// Names the per-user folders (language file, the window host's local store).
inline constexpr const char* kAppIdentifier = "com.tavexa.quarn.gui";

}  // namespace quarn
