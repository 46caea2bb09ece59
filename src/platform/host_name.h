#pragma once

#include <string>

namespace quarn::platform {

// This computer's name (gethostname; the NetBIOS computer name on Windows); "station"
// when the system cannot say.
std::string host_name();

}  // namespace quarn::platform
