// An in-memory window host for the burn page's component tests (vi.mock("../host")).

import type { AppWindow, CreatedWindow, DialogOptions, WindowOptions } from "../host";

type Handler = (payload: unknown) => void;
type Command = (args: Record<string, unknown>) => unknown;

export class FakeHost {
  /** Every request in order, e.g. "invoke run_quarn", "emitTo burn_logs refresh-status". */
  calls: string[] = [];
  invoked: { cmd: string; args: Record<string, unknown> }[] = [];
  emitted: { label: string; event: string; payload: unknown }[] = [];
  created: { label: string; options: WindowOptions }[] = [];
  dialogs: DialogOptions[] = [];
  windows = new Set<string>();
  commands: Record<string, Command> = {};
  listeners = new Map<string, Set<Handler>>();
  /** Answer of the next dialog; a function lets a test hold it open. */
  dialogAnswer: () => Promise<string | string[] | null> = async () => null;
  /** Fails the next window creation with this text. */
  createError: string | null = null;

  reset(): void {
    Object.assign(this, new FakeHost());
  }

  fire(event: string, payload: unknown): void {
    for (const h of [...(this.listeners.get(event) ?? [])]) h(payload);
  }

  private handle(label: string): AppWindow {
    return {
      label,
      show: async () => {
        this.calls.push(`show ${label}`);
      },
      setFocus: async () => {
        this.calls.push(`focus ${label}`);
      },
      close: async () => {
        this.windows.delete(label);
      },
      onCloseRequested: async () => () => {},
    };
  }

  api = {
    invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
      this.calls.push(`invoke ${cmd}`);
      this.invoked.push({ cmd, args });
      const body = this.commands[cmd];
      if (!body) throw new Error(`command ${cmd} not found`);
      return body(args);
    },
    listen: async (event: string, handler: Handler) => {
      this.calls.push(`listen ${event}`);
      let set = this.listeners.get(event);
      if (!set) this.listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => {
        this.calls.push(`unlisten ${event}`);
        set!.delete(handler);
      };
    },
    emit: async () => {},
    emitTo: async (label: string, event: string, payload: unknown) => {
      this.calls.push(`emitTo ${label} ${event}`);
      this.emitted.push({ label, event, payload });
    },
    currentWindowLabel: async () => "main",
    getWindow: async (label: string) => {
      this.calls.push(`getWindow ${label}`);
      return this.windows.has(label) ? this.handle(label) : null;
    },
    createWindow: (label: string, options: WindowOptions): CreatedWindow => {
      this.calls.push(`createWindow ${label}`);
      this.created.push({ label, options });
      const error = this.createError;
      const created = error ? Promise.reject(new Error(error)) : Promise.resolve();
      created.catch(() => {});
      if (!error) this.windows.add(label);
      return { ...this.handle(label), created };
    },
    openDialog: (options: DialogOptions) => {
      this.calls.push("openDialog");
      this.dialogs.push(options);
      return this.dialogAnswer();
    },
    joinPath: async (...parts: string[]) => parts.join("/"),
    platformName: async () => "Linux",
    store: {
      getItem: (k: string) => window.localStorage.getItem(k),
      setItem: (k: string, v: string) => window.localStorage.setItem(k, v),
      removeItem: (k: string) => window.localStorage.removeItem(k),
    },
    CLOSE_REQUESTED_EVENT: "window:close-requested",
  };
}

export const fakeHost = new FakeHost();
