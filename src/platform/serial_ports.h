#pragma once

#include <string>
#include <vector>

namespace quarn::platform {

// The names of the serial ports present, in the enumerator's order. False with `error`
// set to the enumerator's description when the enumeration fails.
bool enumerate_serial_ports(std::vector<std::string>& names, std::string& error);

}  // namespace quarn::platform
