// The window host's page transport (src/host/page_transport.js) on its own, over the
// one-way channel every engine binds it to.
import { describe, expect, it } from "vitest";
import { installTransport } from "./fakeHost";

const bridge = () =>
  window.__quarnBridge as unknown as {
    post(m: unknown): Promise<unknown>;
    postText(m: unknown): Promise<string>;
    settle(e: unknown[]): void;
  };

type Sent = { document: string; id: number; text: string };

// Installs the transport as at the start of a new document; what it sends, split up.
function newDocument() {
  const sent: Sent[] = [];
  installTransport({
    send: (text) => {
      const [, document, id, rest] = /^([^:]*):([^:]*):([\s\S]*)$/.exec(text) ?? [text, "", "", ""];
      sent.push({ document, id: Number(id), text: rest });
    },
  });
  return sent;
}

const message = (s: Sent) => JSON.parse(s.text) as unknown;

describe("page transport", () => {
  it("sends each message as its document's token, its id and its JSON text", async () => {
    const sent = newDocument();
    void bridge().post({ kind: "invoke", cmd: "x", args: { a: [1, "ü"] } });
    void bridge().post({ kind: "host", op: "b" });
    expect(sent.map((s) => s.text)).toEqual([
      '{"kind":"invoke","cmd":"x","args":{"a":[1,"ü"]}}',
      '{"kind":"host","op":"b"}',
    ]);
    const [first, second] = sent;
    expect(first.document).toMatch(/^[1-9][0-9]{0,14}$/);
    expect(second.document).toBe(first.document);
  });

  it("draws a new token for each document, so the host knows a new document by its first message", () => {
    const tokens = new Set<string>();
    for (let i = 0; i < 20; i++) {
      const sent = newDocument();
      void bridge().post({ kind: "host", op: "event.listen", args: { event: "e" } });
      tokens.add(sent[0].document);
    }
    expect(tokens.size).toBe(20);
  });

  it("numbers each message and settles each promise by its envelope, in any order, once", async () => {
    const sent = newDocument();
    const first = bridge().post({ kind: "invoke", cmd: "a" });
    const second = bridge().post({ kind: "host", op: "b" });
    const third = bridge().post({ kind: "invoke", cmd: "c" });
    expect(sent.map(message)).toEqual([
      { kind: "invoke", cmd: "a" },
      { kind: "host", op: "b" },
      { kind: "invoke", cmd: "c" },
    ]);
    const [a, b, c] = sent.map((s) => s.id);
    expect(new Set([a, b, c]).size).toBe(3);
    expect(sent.every((s) => Number.isSafeInteger(s.id) && s.id > 0)).toBe(true);

    bridge().settle([
      { id: c, ok: '{"y":1,"x":2}' },
      { id: a, error: "command a not found" },
      { id: 123456789012345, ok: "1" },
      null,
    ]);
    await expect(first).rejects.toThrow("command a not found");
    expect(Object.keys((await third) as object)).toEqual(["y", "x"]);

    // A second envelope for a settled id changes nothing; the waiting one still waits.
    bridge().settle([
      { id: c, ok: "2" },
      { id: b, ok: "null" },
    ]);
    await expect(second).resolves.toBeNull();
    await expect(third).resolves.toEqual({ y: 1, x: 2 });
  });

  it("rejects with an Error carrying the host's error text", async () => {
    const sent = newDocument();
    const answer = bridge().post({ kind: "invoke", cmd: "nope" });
    bridge().settle([{ id: sent[0].id, error: "command nope not found" }]);
    const error = await answer.catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe("command nope not found");
  });

  it("postText answers with the envelope's JSON text as it came", async () => {
    const sent = newDocument();
    const raw = bridge().postText({ kind: "host", op: "window.current" });
    const notJson = bridge().post({ kind: "invoke", cmd: "x" });
    const [a, b] = sent.map((s) => s.id);
    expect(message(sent[0])).toEqual({ kind: "host", op: "window.current" });
    bridge().settle([
      { id: a, ok: '{"b":1,"a":2}' },
      { id: b, ok: "{" },
    ]);
    await expect(raw).resolves.toBe('{"b":1,"a":2}');
    await expect(notJson).rejects.toThrow(/JSON/);
  });

  it("a throwing channel rejects and forgets the message", async () => {
    installTransport({
      send: () => {
        throw new Error("channel gone");
      },
    });
    await expect(bridge().post({ kind: "invoke", cmd: "a" })).rejects.toThrow("channel gone");
  });

  const cyclic: Record<string, unknown> = { kind: "invoke", cmd: "x" };
  cyclic.args = cyclic;

  it.each([
    ["a cycle", cyclic],
    ["a BigInt", { kind: "invoke", cmd: "x", args: { n: BigInt(1) } }],
  ])("refuses %s in the page without sending it", async (_, refused) => {
    const sent = newDocument();
    await expect(bridge().post(refused)).rejects.toThrow(/^unsupported message: /);
    expect(sent).toEqual([]);
  });

  it("sends undefined as null and leaves out what JSON leaves out", async () => {
    const sent = newDocument();
    void bridge().post(undefined);
    void bridge().post({ kind: "host", op: "x", f: () => 1, u: undefined });
    expect(sent.map((s) => s.text)).toEqual(["null", '{"kind":"host","op":"x"}']);
  });
});
