/**
 * Bridge client: the only module that talks to the window host.
 *
 * Wire format (see ARCHITECTURE.md): every request is
 * `window.__quarnBridge.post(message)`, the page transport that the window
 * host puts into every document (src/host/page_transport.js), whatever its
 * engine. It resolves with the answer's value or rejects with an Error
 * carrying the host's error text.
 * Events arrive as `window.__quarnHost.deliver(event, payload)`.
 *
 * API used by the rest of the interface:
 *   invoke(cmd, args?)                         -> Promise<the command's answer>
 *   listen(event, handler(payload))            -> Promise<unlisten>
 *   emitTo(label, event, payload)             (the event's declared payload)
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
 * The backend's commands and events, with their arguments, answers and payloads, are
 * declared in ./commands (written from the backend's command table): a command name,
 * an argument or an event payload that the backend does not declare does not compile.
 * The names of windows, store keys, host operations and the pages' own events are in
 * ./protocol.
 */

import type { CommandTypes, EventPayloads } from "./commands";
import { Internal, type PageEventPayloads } from "./protocol";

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

/** The page transport's API (src/host/page_transport.js). */
export interface PageBridge {
  post(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __quarnBridge?: PageBridge;
    __quarnHost?: { deliver(event: string, payload: unknown): void };
  }
}

function post<T>(message: HostMessage): Promise<T> {
  const bridge = window.__quarnBridge;
  if (!bridge) {
    return Promise.reject(new Error("window host is not available"));
  }
  return bridge.post(message) as Promise<T>;
}

function hostOp<T>(op: string, args?: Record<string, unknown>): Promise<T> {
  return post<T>(args === undefined ? { kind: "host", op } : { kind: "host", op, args });
}

export type CommandName = keyof CommandTypes;
export type CommandArgs<C extends CommandName> = CommandTypes[C]["args"];
export type CommandAnswer<C extends CommandName> = CommandTypes[C]["answer"];

/** The events a page may listen for: the backend's and the pages' own. */
export type ListenedEvents = EventPayloads & PageEventPayloads;
export type EventName = keyof ListenedEvents;

/** The arguments of `invoke`: optional when the command needs none. */
type InvokeArgs<C extends CommandName> =
  Record<never, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

export function invoke<C extends CommandName>(cmd: C, ...args: InvokeArgs<C>): Promise<CommandAnswer<C>> {
  const [given = {}] = args;
  return post<CommandAnswer<C>>({ kind: "invoke", cmd, args: given });
}

// One host subscription per event name, shared by every local handler: the
// handlers, and the host's confirmation that every listen for the event awaits.
interface Subscription {
  handlers: Set<EventHandler<unknown>>;
  confirmed: Promise<unknown>;
}
const subscriptions = new Map<string, Subscription>();

function deliver(event: string, payload: unknown): void {
  const subscription = subscriptions.get(event);
  if (!subscription) return;
  // Copy: a handler may unlisten while we iterate.
  for (const h of [...subscription.handlers]) {
    try {
      h(payload);
    } catch (e) {
      console.error(`handler for ${event} failed:`, e);
    }
  }
}

window.__quarnHost = { deliver };

/**
 * Registers `handler` for `event`; resolves once the host delivers the event
 * to this window. Every listen for an event waits for the same subscription:
 * when the host refuses it, every one of them rejects and no handler stays.
 */
export async function listen<E extends EventName>(
  event: E,
  handler: EventHandler<ListenedEvents[E]>,
): Promise<Unlisten> {
  let subscription = subscriptions.get(event);
  if (!subscription) {
    const created: Subscription = {
      handlers: new Set(),
      confirmed: hostOp(ops.listen, { event }).catch((e: unknown) => {
        // Only this subscription is dropped: a later listen asks the host again.
        if (subscriptions.get(event) === created) subscriptions.delete(event);
        throw e;
      }),
    };
    subscription = created;
    subscriptions.set(event, subscription);
  }
  const h = handler as EventHandler<unknown>;
  subscription.handlers.add(h);
  try {
    await subscription.confirmed;
  } catch (e) {
    subscription.handlers.delete(h);
    throw e;
  }
  const mine = subscription;
  let active = true;
  return () => {
    if (!active) return;
    active = false;
    mine.handlers.delete(h);
    if (mine.handlers.size === 0 && subscriptions.get(event) === mine) {
      subscriptions.delete(event);
      hostOp(ops.unlisten, { event }).catch(() => {});
    }
  };
}

export function emitTo<E extends EventName>(
  label: string,
  event: E,
  payload: ListenedEvents[E],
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
      listen(Internal.events.closeRequested, () => {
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
