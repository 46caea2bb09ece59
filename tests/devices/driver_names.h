#pragma once

#include <string>

namespace quarn {

// The two drivers' names as the interface shows them and the commands take them.
inline const std::string kWinUsb = "USB Driver (ADB, Fastboot, DFU)";
inline const std::string kCh341 = "USB to Serial Driver (CH341)";

}  // namespace quarn
