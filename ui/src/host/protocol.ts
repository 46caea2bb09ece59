// Every name the interface shares with the backend, the host or its other window.
// The backend's commands and events are declared in ./commands, written from the
// backend's command table.
//
// `Contract` holds the application's fixed names: the backend emits them, stored
// user data lives under them, and windows and routes are known by them. Renaming
// one breaks the backend (src/bridge/events.h) or a user's saved settings.
// `Internal` holds names this codebase chose for the talk between the interface
// and its own window host (src/host/); both sides change together.

import { Events } from "./commands";

export const Contract = {
  windows: {
    main: "main",
    progress: "burn_logs",
  },
  events: {
    /** One line of the tool's output or a status line of the runner (from the backend). */
    toolOutput: Events.burnLogs,
    /** From the main window to the open progress window at a new start. */
    refreshStatus: Events.refreshStatus,
  },
  /** Keys of the per-user local store. */
  storeKeys: {
    burnConfig: "burn_config_v1",
    logLevel: "logLevel",
    /** Seconds of the progress watchdog; "0" is off. */
    progressWatchdog: "progressWatchdog",
  },
  routes: {
    main: "/",
    logWindow: "/log-window",
  },
  /** Query parameters of the progress window's address. */
  logWindowParams: {
    batchNum: "batch_num",
    locale: "locale",
  },
} as const;

export const Internal = {
  events: {
    /** From a new progress window to the main window once it listens for the tool's output. */
    logWindowReady: "log-window-ready",
    /** From the host to a window whose frame asked to close while the page listens for it. */
    closeRequested: "window:close-requested",
    /** From the main window to the progress window before a run: {args}, the run's arguments. */
    runArgs: "run-args",
    /** From the progress window to the main window: {boards}, the rows to run again. */
    retryFailedBoards: "retry-failed-boards",
    /** From the main window to the progress window before a run: {slots}, whose serials to scan. */
    askSerials: "ask-serials",
    /** From the progress window to the main window: {boards} (SerialEntry[]), or {boards: null} when cancelled. */
    serialsAnswered: "serials-answered",
  },
  /** Operations of the window host next to the backend's commands. */
  hostOps: {
    listen: "event.listen",
    unlisten: "event.unlisten",
    emit: "event.emit",
    currentWindow: "window.current",
    windowExists: "window.exists",
    createWindow: "window.create",
    showWindow: "window.show",
    focusWindow: "window.focus",
    closeWindow: "window.close",
    openDialog: "dialog.open",
    saveDialog: "dialog.save",
    showNotification: "notification.show",
    joinPath: "path.join",
    platformName: "platform.name",
  },
} as const;

/** The payloads of the pages' and the host's own events (`Internal.events`). */
export type PageEventPayloads = {
  [Internal.events.logWindowReady]: unknown;
  [Internal.events.closeRequested]: unknown;
  [Internal.events.runArgs]: { args?: unknown; run_id?: unknown };
  [Internal.events.retryFailedBoards]: { boards?: unknown };
  [Internal.events.askSerials]: { slots?: unknown };
  [Internal.events.serialsAnswered]: { boards?: unknown };
};
