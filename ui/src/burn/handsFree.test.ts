import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  type HandsFree,
  boardFinished,
  cancel,
  countdown,
  handsFreeSupported,
  observe,
  runEnded,
  runStarted,
  startHandsFree,
} from "./handsFree";

const SETTLE = 2000;

type Step =
  | { at: number; present: string[] }
  | { at: number; cancel: true }
  | { at: number; started: true }
  | { at: number; result: [number, boolean] }
  | { at: number; ended: true };

/** Plays the steps; answers the clock readings at which the run would have started by itself. */
function play(keys: string[], steps: Step[]): { starts: number[]; hf: HandsFree } {
  let hf = startHandsFree(keys);
  const starts: number[] = [];
  // The count-down is looked at every 100 ms between steps, as the page's timer does.
  let clock = 0;
  const tickUntil = (until: number) => {
    for (; clock < until; clock += 100) {
      if (countdown(hf, clock, SETTLE) === 0) {
        starts.push(clock);
        hf = runStarted(hf);
      }
    }
  };
  for (const step of steps) {
    tickUntil(step.at);
    if ("present" in step) hf = observe(hf, new Set(step.present), step.at);
    if ("cancel" in step) hf = cancel(hf);
    if ("started" in step) hf = runStarted(hf);
    if ("result" in step) hf = boardFinished(hf, step.result[0], step.result[1]);
    if ("ended" in step) hf = runEnded(hf);
  }
  tickUntil(steps[steps.length - 1].at + 10_000);
  return { starts, hf };
}

describe("hands-free slots", () => {
  const two = ["/dev/ttyUSB0", "/dev/ttyUSB1"];
  it.each<[string, Step[], number[]]>([
    ["both plugged in: starts once they have settled", [{ at: 0, present: two }], [2000]],
    ["the second one later: the count-down runs from it", [{ at: 0, present: [two[0]] }, { at: 1500, present: two }], [3500]],
    [
      "a port that flickers restarts the count-down",
      [{ at: 0, present: two }, { at: 1000, present: [two[0]] }, { at: 1200, present: two }],
      [3200],
    ],
    ["one slot never ready: no start", [{ at: 0, present: [two[0], "/dev/ttyUSB9"] }], []],
    ["cancelled: no start while the boards stay", [{ at: 0, present: two }, { at: 500, cancel: true }], []],
    [
      "cancelled, then a board put in again: counts down anew",
      [{ at: 0, present: two }, { at: 500, cancel: true }, { at: 1000, present: [two[0]] }, { at: 1500, present: two }],
      [3500],
    ],
    [
      "boards left in after the run: never a second run",
      [{ at: 0, present: two }, { at: 2500, result: [0, true] }, { at: 2600, result: [1, false] }, { at: 2700, ended: true }, { at: 3000, present: two }],
      [2000],
    ],
    [
      "one removed and put back, the other left in: no run until both were replaced",
      [
        { at: 0, present: two },
        { at: 2500, ended: true },
        { at: 3000, present: [two[1]] },
        { at: 3500, present: two },
        { at: 9000, present: [two[0]] },
        { at: 9500, present: two },
      ],
      [2000, 11500],
    ],
  ])("%s", (_name, steps, starts) => {
    expect(play(two, steps).starts).toEqual(starts);
  });

  it("shows each slot's state through a run", () => {
    let hf = observe(startHandsFree(["a", "b"]), new Set(["a", "b"]), 0);
    expect(hf.slots.map((s) => s.state)).toEqual(["ready", "ready"]);
    hf = runStarted(hf);
    hf = observe(hf, new Set(["a"]), 10); // b vanished mid-run: still the tool's
    expect(hf.slots.map((s) => s.state)).toEqual(["flashing", "flashing"]);
    hf = runEnded(boardFinished(hf, 0, true));
    expect(hf.slots.map((s) => s.state)).toEqual(["done", "failed"]);
    hf = observe(hf, new Set(["a"]), 20);
    expect(hf.slots.map((s) => s.state)).toEqual(["done", "empty"]);
  });

  it("supports serial and Ethernet links, never a USB download link", () => {
    expect(["serial", "ethernet", "serial_ethernet", "usb", "usb_serial"].map(handsFreeSupported)).toEqual([
      true, true, true, false, false,
    ]);
  });

  it("never flashes a board twice without its slot going empty in between", () => {
    const key = fc.constantFrom("a", "b", "c");
    const step = fc.oneof(
      fc.record({ present: fc.uniqueArray(key, { maxLength: 3 }) }),
      fc.constant({ cancel: true as const }),
      fc.record({ result: fc.tuple(fc.integer({ min: 0, max: 2 }), fc.boolean()) }),
      fc.constant({ ended: true as const }),
    );
    fc.assert(
      fc.property(fc.array(fc.tuple(fc.integer({ min: 1, max: 3000 }), step), { maxLength: 40 }), (raw) => {
        let at = 0;
        const steps = raw.map(([gap, s]) => ({ ...s, at: (at += gap) }) as Step);
        if (steps.length === 0) return;
        // Replay, watching each slot: between two runs it must have been seen empty.
        let hf = startHandsFree(["a", "b", "c"]);
        let clock = 0;
        const emptiedSinceRun = [true, true, true];
        const check = (next: HandsFree) => {
          next.slots.forEach((s, i) => {
            if (s.state === "empty") emptiedSinceRun[i] = true;
          });
          return next;
        };
        for (const s of steps) {
          for (; clock < s.at; clock += 100) {
            const left = countdown(hf, clock, SETTLE);
            if (left === 0) {
              expect(emptiedSinceRun).toEqual([true, true, true]);
              // Every slot has been ready for the whole settle time.
              for (const slot of hf.slots) expect(clock - (slot.readySince ?? Infinity)).toBeGreaterThanOrEqual(SETTLE);
              emptiedSinceRun.fill(false);
              hf = runStarted(hf);
            }
          }
          if ("present" in s) hf = check(observe(hf, new Set(s.present), s.at));
          if ("cancel" in s) hf = cancel(hf);
          if ("result" in s) hf = boardFinished(hf, s.result[0], s.result[1]);
          if ("ended" in s) hf = runEnded(hf);
        }
      }),
    );
  });
});
