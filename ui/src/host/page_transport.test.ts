// The window host's page transport (src/host/page_transport.js) on its own, over the
// two kinds of channel an engine binds it to.
import { describe, expect, it } from "vitest";
import { installTransport } from "./fakeHost";

const bridge = () =>
  window.__quarnBridge as {
    post(m: unknown): Promise<unknown>;
    postText(m: unknown): Promise<string>;
    settle(e: unknown[]): void;
  };

describe("page transport over a channel that answers itself", () => {
  it("sends JSON text and resolves with the answer's value in member order", async () => {
    const sent: string[] = [];
    installTransport({
      request: async (text) => {
        sent.push(text);
        return '{"zeta":1,"alpha":{"K2":{},"B":[]},"mid":null}';
      },
    });
    const answer = (await bridge().post({ kind: "invoke", cmd: "x", args: { a: [1, "ü"] } })) as object;
    expect(sent).toEqual(['{"kind":"invoke","cmd":"x","args":{"a":[1,"ü"]}}']);
    expect(Object.keys(answer)).toEqual(["zeta", "alpha", "mid"]);
  });

  it.each([
    ["a rejection with an Error", () => Promise.reject(new Error("command nope not found")), "command nope not found"],
    ["a rejection with a text", () => Promise.reject("command nope not found"), "command nope not found"],
    [
      "a throwing channel",
      () => {
        throw new Error("channel gone");
      },
      "channel gone",
    ],
    ["an answer that is not JSON", () => Promise.resolve("{"), "JSON"],
  ])("%s rejects with an Error", async (_, request, text) => {
    installTransport({ request: request as (text: string) => Promise<string> });
    const error = await bridge()
      .post({ kind: "invoke", cmd: "x" })
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toContain(text);
  });
});

describe("page transport over a one-way channel", () => {
  function oneWay() {
    const sent: { id: number; message: unknown }[] = [];
    installTransport({
      send: (text) => {
        const colon = text.indexOf(":");
        sent.push({ id: Number(text.slice(0, colon)), message: JSON.parse(text.slice(colon + 1)) });
      },
    });
    return sent;
  }

  it("numbers each message and settles each promise by its envelope, in any order, once", async () => {
    const sent = oneWay();
    const first = bridge().post({ kind: "invoke", cmd: "a" });
    const second = bridge().post({ kind: "host", op: "b" });
    const third = bridge().post({ kind: "invoke", cmd: "c" });
    expect(sent.map((s) => s.message)).toEqual([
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
    bridge().settle([{ id: c, ok: "2" }, { id: b, ok: "null" }]);
    await expect(second).resolves.toBeNull();
    await expect(third).resolves.toEqual({ y: 1, x: 2 });
  });

  it("postText answers with the envelope's JSON text as it came", async () => {
    const sent = oneWay();
    const raw = bridge().postText({ kind: "host", op: "window.current" });
    const notJson = bridge().post({ kind: "invoke", cmd: "x" });
    const [a, b] = sent.map((s) => s.id);
    expect(sent[0].message).toEqual({ kind: "host", op: "window.current" });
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
});

describe("page transport, either channel", () => {
  const cyclic: Record<string, unknown> = { kind: "invoke", cmd: "x" };
  cyclic.args = cyclic;

  it.each([
    ["a cycle", cyclic],
    ["a BigInt", { kind: "invoke", cmd: "x", args: { n: BigInt(1) } }],
  ])("refuses %s in the page without sending it", async (_, message) => {
    const sent: string[] = [];
    for (const channel of [
      { request: async (text: string) => (sent.push(text), "null") },
      { send: (text: string) => void sent.push(text) },
    ]) {
      installTransport(channel);
      await expect(bridge().post(message)).rejects.toThrow(/^unsupported message: /);
    }
    expect(sent).toEqual([]);
  });

  it("sends undefined as null and leaves out what JSON leaves out", async () => {
    const sent: string[] = [];
    installTransport({ request: async (text) => (sent.push(text), "null") });
    await bridge().post(undefined);
    await bridge().post({ kind: "host", op: "x", f: () => 1, u: undefined });
    expect(sent).toEqual(["null", '{"kind":"host","op":"x"}']);
  });
});
