/*
 * Changes the mode of the C runtime's descriptors beneath stdout and stderr.
 */
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/process_settings.h"

namespace quarn::platform {

void apply_process_settings() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace quarn::platform
