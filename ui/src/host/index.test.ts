import { describe, expect, it, vi } from "vitest";
import { fakeHost } from "./fakeHost";
import { invoke, listen } from "./index";

describe("invoke", () => {
  it("parses the JSON text answer and keeps member order", async () => {
    fakeHost.answer("get_app_configs", () => ({ zeta: 1, alpha: { K2: {}, TVLM300: {}, B: {} }, mid: null }));
    const answer = await invoke<Record<string, Record<string, unknown>>>("get_app_configs");
    expect(Object.keys(answer)).toEqual(["zeta", "alpha", "mid"]);
    expect(Object.keys(answer.alpha)).toEqual(["K2", "TVLM300", "B"]);
  });

  it.each([
    ["quarn started successfully", "quarn started successfully"],
    [null, null],
    [undefined, null],
    [["COM10", "COM3"], ["COM10", "COM3"]],
  ])("answer %j arrives as %j", async (value, expected) => {
    fakeHost.answer("x", () => value);
    await expect(invoke("x")).resolves.toEqual(expected);
  });

  it("rejects with the host's error text and sends the invocation", async () => {
    await expect(invoke("nope", { a: 1 })).rejects.toThrow("command nope not found");
    expect(fakeHost.invoked).toEqual([{ cmd: "nope", args: { a: 1 } }]);
  });

  it("rejects when no host is present", async () => {
    delete window.webkit;
    await expect(invoke("get_app_version")).rejects.toThrow("window host is not available");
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
    delete window.webkit;
    await expect(listen("burn_logs", () => {})).rejects.toThrow("window host is not available");
    fakeHost.reset();
    const stop = await listen("burn_logs", () => {});
    expect(fakeHost.calls).toEqual(["listen burn_logs"]);
    stop();
  });
});
