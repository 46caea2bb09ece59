#pragma once

#include <ctime>

namespace quarn::platform {

// The broken-down local time of `when` in the system's time zone.
std::tm local_time(std::time_t when);

}  // namespace quarn::platform
