#pragma once

#include <string>
#include <vector>

#include "bridge/result.h"

namespace quarn::platform {

// The names of the serial ports present, in the enumerator's order, or the enumerator's
// description of why it failed.
Result<std::vector<std::string>> enumerate_serial_ports();

}  // namespace quarn::platform
