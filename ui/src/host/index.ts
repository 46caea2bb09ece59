/**
 * Bridge client: the only module that talks to the window host.
 *
 * Wire format (see ARCHITECTURE.md): every request is
 * `window.webkit.messageHandlers.quarn.postMessage(message)`, which resolves
 * with the answer as JSON text or rejects with an Error carrying the host's
 * error text.
 * Events arrive as `window.__quarnHost.deliver(event, payload)`.
 *
 * API used by the rest of the interface:
 *   invoke<T>(cmd, args?)                      -> Promise<T>
 *   listen<T>(event, handler(payload: T))      -> Promise<unlisten>
 *   emitTo(label, event, payload)
 *   currentWindow()                            -> Promise<AppWindow>
 *   getWindow(label)                           -> Promise<AppWindow | null>
 *   createWindow(label, {url, title, width, height}) -> AppWindow
 *   openDialog({directory, multiple, filters}) -> Promise<string | string[] | null>
 *   saveDialog({suggestedName, filters})       -> Promise<string | null>
 *   showNotification(title, body)              -> Promise<void>
 *   joinPath(...parts)                         -> Promise<string>
 *   platformName()                             -> Promise<string>
 *   store.getItem / setItem / removeItem       (localStorage; may throw)
 *
 * The names of events, windows, store keys and host operations are in ./protocol.
 */

import { Internal } from "./protocol";

const ops = Internal.hostOps;

export type Unlisten = () => void;
export type EventHandler<T> = (payload: T) => void;

export interface WindowOptions {
  url: string;
  title: string;
  width: number;
  height: number;
}

export interface AppWindow {
  readonly label: string;
  show(): Promise<void>;
  setFocus(): Promise<void>;
  close(): Promise<void>;
  /**
   * While a handler is registered the frame's close button only reports the
   * request; the page closes the window itself with close().
   */
  onCloseRequested(
    handler: () => void | Promise<void>,
  ): Promise<Unlisten>;
}

export interface CreatedWindow extends AppWindow {
  /** Settles when the host has created the window (rejects with its error). */
  readonly created: Promise<void>;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  directory?: boolean;
  multiple?: boolean;
  filters?: DialogFilter[];
}

type HostMessage =
  | { kind: "invoke"; cmd: string; args: Record<string, unknown> }
  | { kind: "host"; op: string; args?: Record<string, unknown> };

interface MessageHandler {
  postMessage(message: HostMessage): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { quarn?: MessageHandler } };
    __quarnHost?: { deliver(event: string, payload: unknown): void };
  }
}

function post<T>(message: HostMessage): Promise<T> {
  const handler = window.webkit?.messageHandlers?.quarn;
  if (!handler) {
    return Promise.reject(new Error("window host is not available"));
  }
  try {
    // Answers arrive as JSON text, which keeps object member order.
    return handler.postMessage(message).then((text) => JSON.parse(text as string) as T);
  } catch (e) {
    return Promise.reject(e instanceof Error ? e : new Error(String(e)));
  }
}

function hostOp<T>(op: string, args?: Record<string, unknown>): Promise<T> {
  return post<T>(args === undefined ? { kind: "host", op } : { kind: "host", op, args });
}

export function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  return post<T>({ kind: "invoke", cmd, args });
}

// One host subscription per event name, shared by every local handler.
const handlers = new Map<string, Set<EventHandler<unknown>>>();

function deliver(event: string, payload: unknown): void {
  const set = handlers.get(event);
  if (!set) return;
  // Copy: a handler may unlisten while we iterate.
  for (const h of [...set]) {
    try {
      h(payload);
    } catch (e) {
      console.error(`handler for ${event} failed:`, e);
    }
  }
}

window.__quarnHost = { deliver };

export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
): Promise<Unlisten> {
  let set = handlers.get(event);
  const first = !set;
  if (!set) {
    set = new Set();
    handlers.set(event, set);
  }
  const h = handler as EventHandler<unknown>;
  set.add(h);
  if (first) {
    try {
      await hostOp(ops.listen, { event });
    } catch (e) {
      set.delete(h);
      if (set.size === 0) handlers.delete(event);
      throw e;
    }
  }
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    const current = handlers.get(event);
    if (!current) return;
    current.delete(h);
    if (current.size === 0) {
      handlers.delete(event);
      hostOp(ops.unlisten, { event }).catch(() => {});
    }
  };
}

export function emitTo(
  label: string,
  event: string,
  payload: unknown,
): Promise<void> {
  return hostOp<void>(ops.emit, {
    event,
    payload: payload ?? null,
    target: label,
  });
}

function windowHandle(label: string): AppWindow {
  return {
    label,
    show: () => hostOp<void>(ops.showWindow, { label }),
    setFocus: () => hostOp<void>(ops.focusWindow, { label }),
    close: () => hostOp<void>(ops.closeWindow, { label }),
    // The host reports a window's close request only to that window.
    onCloseRequested: (handler) =>
      listen<unknown>(Internal.events.closeRequested, () => {
        void handler();
      }),
  };
}

/** Handle of the calling window. */
export async function currentWindow(): Promise<AppWindow> {
  return windowHandle(await hostOp<string>(ops.currentWindow));
}

export async function getWindow(label: string): Promise<AppWindow | null> {
  const exists = await hostOp<boolean>(ops.windowExists, { label });
  return exists ? windowHandle(label) : null;
}

export function createWindow(
  label: string,
  options: WindowOptions,
): CreatedWindow {
  const created = hostOp<void>(ops.createWindow, {
    label,
    url: options.url,
    title: options.title,
    width: options.width,
    height: options.height,
  });
  // Callers that ignore `created` must not produce an unhandled rejection.
  created.catch(() => {});
  return { ...windowHandle(label), created };
}

export function openDialog(
  options: DialogOptions = {},
): Promise<string | string[] | null> {
  return hostOp<string | string[] | null>(ops.openDialog, {
    directory: options.directory ?? false,
    multiple: options.multiple ?? false,
    filters: options.filters ?? [],
  });
}

export function joinPath(...parts: string[]): Promise<string> {
  return hostOp<string>(ops.joinPath, { parts });
}

export function platformName(): Promise<string> {
  return hostOp<string>(ops.platformName);
}

/** Per-user key-value store shared by every window; each call may throw. */
export const store = {
  getItem(key: string): string | null {
    return window.localStorage.getItem(key);
  },
  setItem(key: string, value: string): void {
    window.localStorage.setItem(key, value);
  },
  removeItem(key: string): void {
    window.localStorage.removeItem(key);
  },
};

export interface SaveDialogOptions {
  /** The file name the chooser proposes. */
  suggestedName?: string;
  filters?: DialogFilter[];
}

/** The native save dialog: the chosen path, or null when cancelled. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return hostOp<string | null>(ops.saveDialog, {
    suggestedName: options.suggestedName ?? "",
    filters: options.filters ?? [],
  });
}

/** A desktop notification. */
export function showNotification(title: string, body: string): Promise<void> {
  return hostOp<void>(ops.showNotification, { title, body });
}
