// The window host of every interface test: an in-memory stand-in for the native
// host. The real page transport (src/host/page_transport.js) is installed over the
// one-way channel every engine gives it, and each message is answered with an
// envelope as the host's delivery scripts hand it; the real bridge client
// (./index.ts) talks through it with the same messages as in the application, so
// tests exercise both. It reads messages and arguments as the real host does, with
// its error texts (tests/host/wire_cases.json holds the cases both must answer
// alike). test-setup.ts resets it before each test.

import transportSource from "../../../src/host/page_transport.js?raw";
import type { DialogOptions, SaveDialogOptions, WindowOptions } from "./index";
import { Internal } from "./protocol";

type Args = Record<string, unknown>;
/** A backend command: answers a value (or a promise of one), or throws its error. */
export type Command = (args: Args) => unknown;

/** The transport's channel (see page_transport.js): "<document>:<id>:<JSON text>" leaves through it. */
export type Channel = { send(text: string): void };
/**
 * A test's stand-in for the host's side: answers each message (its JSON text) with the
 * answer's JSON text, or rejects with the error.
 */
export type Answerer = { request(text: string): Promise<string> };

type Envelope = { id: number; ok: string } | { id: number; error: string };
type TransportBridge = { settle(envelopes: Envelope[]): void };

/**
 * Installs the real page transport, as an engine does at the start of a document: over
 * `channel` itself, or over a channel whose messages `answerer` answers, each answer
 * coming back as an envelope to the transport's settle as the host's delivery scripts
 * hand it.
 */
export function installTransport(channel: Channel | Answerer): void {
  const install = (0, eval)(transportSource) as (channel: Channel) => void;
  if ("send" in channel) {
    install(channel);
    return;
  }
  let bridge: TransportBridge | undefined;
  install({
    send(text) {
      const [, id, message] = /^\d+:(\d+):([\s\S]*)$/.exec(text) ?? [];
      const settle = (envelope: Envelope) => bridge?.settle([envelope]);
      let answer: Promise<string>;
      try {
        answer = Promise.resolve(channel.request(message));
      } catch (e) {
        answer = Promise.reject(e);
      }
      answer.then(
        (ok) => settle({ id: Number(id), ok: String(ok) }),
        (e) => settle({ id: Number(id), error: e instanceof Error ? e.message : String(e) }),
      );
    },
  });
  bridge = window.__quarnBridge as unknown as TransportBridge;
}

type Message = { kind: "invoke"; cmd: string; args: Args } | { kind: "host"; op: string; args: Args };

const isObject = (value: unknown): value is Args =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** Sorts a message as the host does (src/host/wire_message.cpp); throws its error text. */
function readMessage(message: unknown): Message {
  if (!isObject(message)) throw new Error("unsupported message: not an object");
  const argsOf = (what: string): Args => {
    const args = message.args;
    if (args === undefined || args === null) return {};
    if (!isObject(args)) throw new Error(`${what}: args must be an object`);
    return args;
  };
  if (typeof message.kind !== "string") throw new Error("unsupported message: kind is missing");
  if (message.kind === "invoke") {
    if (typeof message.cmd !== "string") throw new Error("invoke: cmd must be a string");
    return { kind: "invoke", cmd: message.cmd, args: argsOf(`invoke ${message.cmd}`) };
  }
  if (message.kind === "host") {
    if (typeof message.op !== "string") throw new Error("host: op must be a string");
    return { kind: "host", op: message.op, args: argsOf(message.op) };
  }
  throw new Error(`unsupported message kind ${JSON.stringify(message.kind)}`);
}

/** Reads a host operation's arguments as the host does (src/host/host_call.cpp). */
class HostArgs {
  constructor(
    private readonly op: string,
    private readonly args: Args,
  ) {}

  private refuse(name: string, wanted: string): never {
    throw new Error(`${this.op}: argument ${name} must be ${wanted}`);
  }

  string(name: string): string {
    const value = this.args[name];
    return typeof value === "string" ? value : this.refuse(name, "a string");
  }

  optionalString(name: string, fallback: string): string {
    const value = this.args[name];
    if (value === undefined || value === null) return fallback;
    return typeof value === "string" ? value : this.refuse(name, "a string");
  }

  strings(name: string): string[] {
    const value = this.args[name];
    if (Array.isArray(value) && value.every((v) => typeof v === "string")) return value as string[];
    return this.refuse(name, "a list of strings");
  }

  size(name: string, fallback: number): number {
    const value = this.args[name];
    if (value === undefined || value === null) return fallback;
    if (typeof value === "number" && value >= 1 && value <= 100000) return Math.round(value);
    return this.refuse(name, "a positive number");
  }

  optionalList(name: string): unknown[] {
    const value = this.args[name];
    if (value === undefined || value === null) return [];
    return Array.isArray(value) ? value : this.refuse(name, "a list");
  }
}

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
    installTransport({ request: (text) => this.receive(text) });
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

  // Messages and answers travel as JSON text; a failure arrives as an Error
  // carrying the text, as the web view delivers it.
  private async receive(text: string): Promise<string> {
    this.pending++;
    try {
      const message = readMessage(JSON.parse(text));
      const answer =
        message.kind === "invoke"
          ? await this.invoke(message.cmd, message.args)
          : await this.host(message.op, message.args);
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
    const read = new HostArgs(name, args);
    switch (name) {
      case op.listen: {
        const event = read.string("event");
        this.calls.push(`listen ${event}`);
        this.listening.add(event);
        return null;
      }
      case op.unlisten: {
        const event = read.string("event");
        this.calls.push(`unlisten ${event}`);
        this.listening.delete(event);
        return null;
      }
      case op.emit: {
        const event = read.string("event");
        const target = args.target === undefined || args.target === null ? null : read.string("target");
        this.calls.push(`emit ${target ?? "*"} ${event}`);
        this.emitted.push({ target, event, payload: args.payload });
        if (target === null || target === this.label) this.fire(event, args.payload);
        return null;
      }
      case op.currentWindow:
        return this.label;
      case op.windowExists: {
        const label = read.string("label");
        this.calls.push(`exists ${label}`);
        return this.windows.has(label);
      }
      case op.createWindow: {
        const label = read.string("label");
        const url = read.optionalString("url", "/");
        const title = read.optionalString("title", "Quarn");
        const width = read.size("width", 800);
        const height = read.size("height", 600);
        this.calls.push(`create ${label}`);
        this.created.push({ label, options: { url, title, width, height } });
        if (this.createError !== null) throw new Error(this.createError);
        if (label === "") throw new Error("window.create: the label must not be empty");
        if (this.windows.has(label)) throw new Error(`a window with label ${label} already exists`);
        if (!url.startsWith("/") || url.startsWith("//")) {
          throw new Error(`window url ${url} is not part of the application`);
        }
        this.windows.add(label);
        return null;
      }
      case op.showWindow:
      case op.focusWindow:
      case op.closeWindow: {
        const label = read.string("label");
        this.calls.push(`${name.slice("window.".length)} ${label}`);
        if (!this.windows.has(label)) throw new Error(`window ${label} not found`);
        if (name === op.closeWindow) this.windows.delete(label);
        return null;
      }
      case op.openDialog:
        read.optionalList("filters");
        this.calls.push("dialog");
        this.dialogs.push(args as DialogOptions);
        return this.dialogAnswer();
      case op.saveDialog:
        read.optionalString("title", "");
        read.optionalString("suggestedName", "");
        read.optionalList("filters");
        this.calls.push("save dialog");
        this.saveDialogs.push(args as SaveDialogOptions);
        return this.dialogAnswer();
      case op.showNotification: {
        const title = read.string("title");
        const body = read.optionalString("body", "");
        this.calls.push("notification");
        this.notifications.push({ title, body });
        return null;
      }
      case op.joinPath:
        return read.strings("parts").join("/");
      case op.platformName:
        return this.platform;
      default:
        throw new Error(`host operation ${name} is not permitted`);
    }
  }
}

/** The host of every test; test-setup.ts resets it before each test. */
export const fakeHost = new FakeHost();
