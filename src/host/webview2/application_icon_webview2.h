#pragma once

#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// The first icon of the executable's resources (the application's icon), or none. Shared:
// never destroyed.
HICON application_icon();

}  // namespace quarn::host::webview2
