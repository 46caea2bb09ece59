#pragma once

#include "host/host_engine.h"
#include "host/webview2/webview2_sdk.h"

namespace quarn::host::webview2 {

// The common item dialogs, modal to `owner` (may be null). They run their own modal
// loop, in which posted tasks go on running; `done` is called once with the chosen paths,
// none when cancelled.
void run_open_dialog(HWND owner, const OpenDialogOptions& options, const DialogDone& done);
void run_save_dialog(HWND owner, const SaveDialogOptions& options, const DialogDone& done);

}  // namespace quarn::host::webview2
