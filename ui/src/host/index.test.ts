import { describe, expect, it, vi } from "vitest";
import { fakeHost, installTransport } from "./fakeHost";
import { Commands } from "./commands";
import { invoke, listen } from "./index";

describe("invoke", () => {
  it("parses the JSON text answer and keeps member order", async () => {
    fakeHost.answer(Commands.getAppConfigs, () => ({ zeta: 1, alpha: { K2: {}, TVLM300: {}, B: {} }, mid: null }));
    const answer = (await invoke(Commands.getAppConfigs)) as Record<string, Record<string, unknown>>;
    expect(Object.keys(answer)).toEqual(["zeta", "alpha", "mid"]);
    expect(Object.keys(answer.alpha)).toEqual(["K2", "TVLM300", "B"]);
  });

  it.each([
    ["quarn started successfully", "quarn started successfully"],
    [null, null],
    [undefined, null],
    [["COM10", "COM3"], ["COM10", "COM3"]],
  ])("answer %j arrives as %j", async (value, expected) => {
    fakeHost.answer(Commands.getAppConfigs, () => value);
    await expect(invoke(Commands.getAppConfigs)).resolves.toEqual(expected);
  });

  it("rejects with the host's error text and sends the invocation", async () => {
    // @ts-expect-error: a name the backend does not declare
    await expect(invoke("nope", { a: 1 })).rejects.toThrow("command nope not found");
    expect(fakeHost.invoked).toEqual([{ cmd: "nope", args: { a: 1 } }]);
  });

  it("rejects when no host is present", async () => {
    delete window.__quarnBridge;
    await expect(invoke(Commands.getAppVersion)).rejects.toThrow("window host is not available");
  });
});

describe("listen", () => {
  it("shares one host subscription per event between the page's handlers", async () => {
    const a: unknown[] = [];
    const b: unknown[] = [];
    const stopA = await listen("burn_logs", (p) => a.push(p));
    const stopB = await listen("burn_logs", (p) => b.push(p));
    expect(fakeHost.calls).toEqual(["listen burn_logs"]);

    fakeHost.fire("burn_logs", "line 1");
    stopA();
    stopA();
    expect(fakeHost.calls).toEqual(["listen burn_logs"]);
    fakeHost.fire("burn_logs", "line 2");
    stopB();
    expect(fakeHost.calls).toEqual(["listen burn_logs", "unlisten burn_logs"]);
    expect(a).toEqual(["line 1"]);
    expect(b).toEqual(["line 1", "line 2"]);
  });

  it("a failing handler does not keep the others from the event", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const got: unknown[] = [];
    const stops = [
      await listen("refresh-status", () => {
        throw new Error("bad handler");
      }),
      await listen("refresh-status", (p) => got.push(p)),
    ];
    fakeHost.fire("refresh-status", { batchNum: "1" });
    expect(got).toEqual([{ batchNum: "1" }]);
    expect(errors).toHaveBeenCalledWith("handler for refresh-status failed:", new Error("bad handler"));
    stops.forEach((stop) => stop());
    errors.mockRestore();
  });

  it("a refused subscription leaves no handler behind, so the next listen asks again", async () => {
    delete window.__quarnBridge;
    await expect(listen("burn_logs", () => {})).rejects.toThrow("window host is not available");
    fakeHost.reset();
    const stop = await listen("burn_logs", () => {});
    expect(fakeHost.calls).toEqual(["listen burn_logs"]);
    stop();
  });
});

describe("listen while the host has not confirmed the subscription yet", () => {
  // The host's answer to event.listen is held until the test lets it go.
  function holdListens() {
    const held: { text: string; answer: (ok: boolean) => void }[] = [];
    installTransport({
      request: (text) =>
        new Promise<string>((resolve, reject) => {
          held.push({
            text,
            answer: (ok) => (ok ? resolve("null") : reject(new Error("refused by the host"))),
          });
        }),
    });
    return held;
  }
  const kinds = (held: { text: string }[]) =>
    held.map((h) => {
      const m = JSON.parse(h.text);
      return `${m.op} ${m.args.event}`;
    });

  it.each([
    { first: true, joined: "confirmed" },
    { first: false, joined: "refused" },
  ])("a second listen joins the first one's subscription: host answers $first, both $joined", async ({ first }) => {
    const held = holdListens();
    const got: unknown[] = [];
    const a = listen("burn_logs", (p) => got.push(["a", p]));
    const b = listen("burn_logs", (p) => got.push(["b", p]));
    let bSettled = false;
    b.then(
      () => (bSettled = true),
      () => (bSettled = true),
    );
    await Promise.resolve();
    expect(kinds(held)).toEqual(["event.listen burn_logs"]);
    expect(bSettled).toBe(false);

    held[0].answer(first);
    if (first) {
      const [stopA, stopB] = await Promise.all([a, b]);
      window.__quarnHost?.deliver("burn_logs", 1);
      expect(got).toEqual([
        ["a", 1],
        ["b", 1],
      ]);
      stopA();
      stopB();
      expect(kinds(held)).toEqual(["event.listen burn_logs", "event.unlisten burn_logs"]);
    } else {
      await expect(a).rejects.toThrow("refused by the host");
      await expect(b).rejects.toThrow("refused by the host");
      // Nothing stays registered behind a refused subscription.
      window.__quarnHost?.deliver("burn_logs", 1);
      expect(got).toEqual([]);
      // The next listen asks the host again.
      const c = listen("burn_logs", () => {});
      await Promise.resolve();
      expect(kinds(held)).toEqual(["event.listen burn_logs", "event.listen burn_logs"]);
      held[1].answer(true);
      (await c)();
    }
  });

  it("a listen made after an unlisten of the last handler subscribes anew, and the first unlisten cannot drop it", async () => {
    const held = holdListens();
    const first = listen("burn_logs", () => {});
    await Promise.resolve();
    held[0].answer(true);
    const stopFirst = await first;
    stopFirst();
    // The unlisten is under way at the host; a new listen subscribes again.
    const got: unknown[] = [];
    const second = listen("burn_logs", (p) => got.push(p));
    await Promise.resolve();
    expect(kinds(held)).toEqual(["event.listen burn_logs", "event.unlisten burn_logs", "event.listen burn_logs"]);
    held[1].answer(true);
    held[2].answer(true);
    const stopSecond = await second;
    stopFirst();
    window.__quarnHost?.deliver("burn_logs", "line");
    expect(got).toEqual(["line"]);
    expect(kinds(held)).toHaveLength(3);
    stopSecond();
    expect(kinds(held)).toHaveLength(4);
  });
});
