import { afterEach, describe, expect, it } from "vitest";
import { invoke } from "./index";

function installHost(answer: (message: unknown) => Promise<unknown>) {
  window.webkit = { messageHandlers: { quarn: { postMessage: answer } } };
}

afterEach(() => {
  delete window.webkit;
});

describe("invoke", () => {
  it("parses the JSON text answer and keeps member order", async () => {
    installHost(async () => '{"zeta":1,"alpha":{"K2":{},"TVLM300":{},"B":{}},"mid":null}');
    const answer = await invoke<Record<string, Record<string, unknown>>>("get_app_configs");
    expect(Object.keys(answer)).toEqual(["zeta", "alpha", "mid"]);
    expect(Object.keys(answer.alpha)).toEqual(["K2", "TVLM300", "B"]);
  });

  it.each([
    ['"quarn started successfully"', "quarn started successfully"],
    ["null", null],
    ['["COM10","COM3"]', ["COM10", "COM3"]],
  ])("answer %s", async (text, expected) => {
    installHost(async () => text);
    await expect(invoke("x")).resolves.toEqual(expected);
  });

  it("rejects with the host's error text and sends the invocation", async () => {
    const sent: unknown[] = [];
    installHost(async (message) => {
      sent.push(message);
      throw new Error("command nope not found");
    });
    await expect(invoke("nope", { a: 1 })).rejects.toThrow("command nope not found");
    expect(sent).toEqual([{ kind: "invoke", cmd: "nope", args: { a: 1 } }]);
  });

  it("rejects when no host is present", async () => {
    await expect(invoke("get_app_version")).rejects.toThrow("window host is not available");
  });
});
