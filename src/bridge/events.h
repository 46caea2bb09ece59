#pragma once

// Names shared across the backend and the window host, in one place. The interface's
// declarations of the events the backend sends (ui/src/host/commands.ts) are written from
// the command table, which declares each of them with its payload.

namespace quarn::events {

// Specified names: the interface and the backend rely on these exact texts.

// The backend's one event: a line of the tool's output or a status line of the runner
// or of the stop command.
inline constexpr const char* kBurnLogs = "burn_logs";
// The records' events: an image folder's identity while it is computed, and the state of
// the sending of records to the central database.
inline constexpr const char* kImageIdentity = "image_identity";
inline constexpr const char* kRecordsStatus = "records_status";
// Sent by the main window's interface to the progress window; the bridge only delivers it.
inline constexpr const char* kRefreshStatus = "refresh-status";
// Window labels: the main window, and the progress window (named like its event).
inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kProgressWindow = "burn_logs";

// Our own names (the wire between page and window host), free to change on both sides
// together.

// A window's close request, reported to its page while the page listens for it.
inline constexpr const char* kCloseRequested = "window:close-requested";
// The progress window tells the main window that its listeners are in place.
inline constexpr const char* kLogWindowReady = "log-window-ready";

}  // namespace quarn::events
