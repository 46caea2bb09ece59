// The fake host answers as the real one does: the shared table of wire cases
// (tests/host/wire_cases.json, also read by the host's own tests), sent through the
// real page transport.
import { describe, expect, it } from "vitest";
import { fakeHost } from "./fakeHost";
import wireCases from "../../../tests/host/wire_cases.json";

interface WireCase {
  message: unknown;
  answer?: unknown;
  error?: string;
}

const table = wireCases as { cases: WireCase[] };

describe("fake host", () => {
  it("answers every shared wire case as the window host does", async () => {
    expect(table.cases.length).toBeGreaterThan(0);
    const post = (message: unknown) => window.__quarnBridge!.post(message);
    for (const c of table.cases) {
      const got = await post(c.message).then(
        (answer) => ({ answer }),
        (e: Error) => ({ error: e.message }),
      );
      expect(got, JSON.stringify(c.message)).toEqual("error" in c ? { error: c.error } : { answer: c.answer });
    }
  });

  it("answers each message by its own envelope, so a slow answer holds up no other", async () => {
    let release: (value: string) => void = () => {};
    fakeHost.answer("slow", () => new Promise<string>((resolve) => (release = resolve)));
    fakeHost.answer("fast", (args) => args.n);
    const post = (message: unknown) => window.__quarnBridge!.post(message);
    const slow = post({ kind: "invoke", cmd: "slow" });
    const fast = post({ kind: "invoke", cmd: "fast", args: { n: 2 } });
    await expect(fast).resolves.toBe(2);
    expect(fakeHost.pending).toBe(1);
    release("late");
    await expect(slow).resolves.toBe("late");
    expect(fakeHost.calls).toEqual(["invoke slow", "invoke fast"]);
  });
});
