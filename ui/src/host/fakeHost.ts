// The window host of every interface test: an in-memory stand-in for the native
// host behind `window.webkit.messageHandlers.quarn`. The real bridge client
// (./index.ts) talks to it over the same messages as in the application, so tests
// exercise the client too. test-setup.ts resets it before each test.

import type { DialogOptions, SaveDialogOptions, WindowOptions } from "./index";
import { Internal } from "./protocol";

type Args = Record<string, unknown>;
/** A backend command: answers a value (or a promise of one), or throws its error. */
export type Command = (args: Args) => unknown;

type Message = { kind: "invoke"; cmd: string; args: Args } | { kind: "host"; op: string; args?: Args };

const op = Internal.hostOps;

export class FakeHost {
  /**
   * Every request in order, readable in a test: "invoke run_quarn",
   * "listen burn_logs", "unlisten burn_logs", "emit burn_logs refresh-status"
   * (target, event), "exists burn_logs", "create burn_logs", "show burn_logs",
   * "focus burn_logs", "close burn_logs", "dialog".
   */
  calls: string[] = [];
  invoked: { cmd: string; args: Args }[] = [];
  emitted: { target: string | null; event: string; payload: unknown }[] = [];
  created: { label: string; options: WindowOptions }[] = [];
  dialogs: DialogOptions[] = [];
  saveDialogs: SaveDialogOptions[] = [];
  /** Desktop notifications shown, in order. */
  notifications: { title: string; body: string }[] = [];
  /** Backend commands by name; an unknown name fails as the real dispatcher does. */
  commands: Record<string, Command> = {};
  /** Requests not answered yet; a test that ends waits for none to be left. */
  pending = 0;
  /** Label of the window the page runs in. */
  label = "main";
  /** Labels of the windows that exist. */
  windows = new Set<string>(["main"]);
  /** Events this window listens for at the host. */
  listening = new Set<string>();
  platform = "Linux";
  /** Answer of the next dialog; a function lets a test hold it open. */
  dialogAnswer: () => Promise<string | string[] | null> = async () => null;
  /** Fails the next window creation with this text. */
  createError: string | null = null;

  /** Forgets everything and puts this host behind the bridge client of the page. */
  reset(): void {
    Object.assign(this, new FakeHost());
    window.webkit = {
      messageHandlers: { quarn: { postMessage: (m: Message) => this.receive(m) } },
    };
  }

  /** Makes the page run in the window `label`. */
  runIn(label: string): void {
    this.label = label;
    this.windows.add(label);
  }

  /** Runs `body` as the backend of `cmd`; answers "ok" when no body is given. */
  answer(cmd: string, body: Command = () => "ok"): void {
    this.commands[cmd] = body;
  }

  /** Delivers an event to the page, as the host does, only while the page listens for it. */
  fire(event: string, payload: unknown): void {
    if (this.listening.has(event)) window.__quarnHost?.deliver(event, payload ?? null);
  }

  /** The window frame's close button, while the page holds close requests back. */
  requestClose(): void {
    this.fire(Internal.events.closeRequested, null);
  }

  invokedWith(cmd: string): Args[] {
    return this.invoked.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  // Answers travel as JSON text; a failure arrives as an Error carrying the text,
  // as the web view delivers it.
  private async receive(message: Message): Promise<string> {
    this.pending++;
    try {
      const answer =
        message.kind === "invoke"
          ? await this.invoke(message.cmd, message.args)
          : await this.host(message.op, message.args ?? {});
      return JSON.stringify(answer ?? null);
    } catch (e) {
      throw e instanceof Error ? e : new Error(String(e));
    } finally {
      this.pending--;
    }
  }

  private async invoke(cmd: string, args: Args): Promise<unknown> {
    this.calls.push(`invoke ${cmd}`);
    this.invoked.push({ cmd, args });
    const body = this.commands[cmd];
    if (!body) throw new Error(`command ${cmd} not found`);
    return body(args);
  }

  private async host(name: string, args: Args): Promise<unknown> {
    const label = String(args.label ?? "");
    const event = String(args.event ?? "");
    switch (name) {
      case op.listen:
        this.calls.push(`listen ${event}`);
        this.listening.add(event);
        return null;
      case op.unlisten:
        this.calls.push(`unlisten ${event}`);
        this.listening.delete(event);
        return null;
      case op.emit: {
        const target = typeof args.target === "string" ? args.target : null;
        this.calls.push(`emit ${target ?? "*"} ${event}`);
        this.emitted.push({ target, event, payload: args.payload });
        if (target === null || target === this.label) this.fire(event, args.payload);
        return null;
      }
      case op.currentWindow:
        return this.label;
      case op.windowExists:
        this.calls.push(`exists ${label}`);
        return this.windows.has(label);
      case op.createWindow: {
        this.calls.push(`create ${label}`);
        const { url, title, width, height } = args as unknown as WindowOptions;
        this.created.push({ label, options: { url, title, width, height } });
        if (this.createError !== null) throw new Error(this.createError);
        this.windows.add(label);
        return null;
      }
      case op.showWindow:
      case op.focusWindow:
      case op.closeWindow:
        this.calls.push(`${name.slice("window.".length)} ${label}`);
        if (!this.windows.has(label)) throw new Error(`no window ${label}`);
        if (name === op.closeWindow) this.windows.delete(label);
        return null;
      case op.openDialog:
        this.calls.push("dialog");
        this.dialogs.push(args as DialogOptions);
        return this.dialogAnswer();
      case op.saveDialog:
        this.calls.push("save dialog");
        this.saveDialogs.push(args as SaveDialogOptions);
        return this.dialogAnswer();
      case op.showNotification:
        this.calls.push("notification");
        this.notifications.push({ title: String(args.title), body: String(args.body) });
        return null;
      case op.joinPath:
        return (args.parts as string[]).join("/");
      case op.platformName:
        return this.platform;
      default:
        throw new Error(`unknown host operation ${name}`);
    }
  }
}

/** The host of every test; test-setup.ts resets it before each test. */
export const fakeHost = new FakeHost();
