#pragma once

#include "host/gtk/script_reply.h"
#include "host/wire_message.h"

namespace quarn::host::gtk {

class AppWindow;
class HostCore;

// Answers one {kind: "host"} message of `caller`: events, windows, the open dialog,
// path joining and the platform name. Every other operation is refused.
void run_host_operation(HostCore& core, AppWindow& caller, const HostMessage& message, ScriptReply reply);

}  // namespace quarn::host::gtk
