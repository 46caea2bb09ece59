#pragma once

#include "host/host_config.h"

namespace quarn::host {

// The application's window icon, compiled in (16 x 16 RGBA, 1024 bytes).
WindowIcon window_icon();

}  // namespace quarn::host
