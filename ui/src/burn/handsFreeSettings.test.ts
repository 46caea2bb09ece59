import { describe, expect, it } from "vitest";
import { parseHandsFreeSettings } from "./handsFreeSettings";

describe("hands-free settings as stored", () => {
  it.each<[string, string | null, { enabled: boolean; settleMs: number }]>([
    ["nothing stored: off, 2 s", null, { enabled: false, settleMs: 2000 }],
    ["stored", '{"enabled":true,"settleMs":5000}', { enabled: true, settleMs: 5000 }],
    ["not JSON", "{", { enabled: false, settleMs: 2000 }],
    ["not an object", "[true]", { enabled: false, settleMs: 2000 }],
    ["only a true enables", '{"enabled":"yes","settleMs":3000}', { enabled: false, settleMs: 3000 }],
    ["a settle time out of range", '{"enabled":true,"settleMs":0}', { enabled: true, settleMs: 2000 }],
    ["a settle time past a minute", '{"settleMs":61000}', { enabled: false, settleMs: 2000 }],
    ["a fraction of a millisecond", '{"settleMs":1500.5}', { enabled: false, settleMs: 2000 }],
  ])("%s", (_name, raw, expected) => {
    expect(parseHandsFreeSettings(raw)).toEqual(expected);
  });
});
