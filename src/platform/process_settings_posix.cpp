/*
 * Ignores SIGPIPE process-wide, so such a write returns EPIPE instead.
 */
#include <csignal>

#include "platform/process_settings.h"

namespace quarn::platform {

void apply_process_settings() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quarn::platform
