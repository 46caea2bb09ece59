import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { LogFeed } from "./feed";
import { type BoardProgress, makeBoards, processLine } from "./lines";

// Lines the tool writes, with board numbers that may lie outside the run's boards.
const boardNumber = fc.integer({ min: -3, max: 12 });
const progressLine = fc
  .tuple(boardNumber, fc.float({ min: 0, max: 100, noNaN: true }), fc.string())
  .map(([b, p, rest]) => `[PROGRESS] Board ${b} burn progress ${p.toFixed(1)}% ${rest}`);
const resultLine = fc
  .tuple(
    fc.constantFrom("INFO", "ERROR", "WARN"),
    boardNumber,
    fc.constantFrom("SUCCESS", "FAILED", "Success"),
  )
  .map(([level, b, word]) => `[Burn thread-1][12:00:00] [${level}] main.c:42 Board-${b} Status: ${word}`);
const anyLine = fc.oneof(progressLine, resultLine, fc.string(), fc.string({ unit: "grapheme" }));

function frozenBoards(n: number): BoardProgress[] {
  return Object.freeze(makeBoards(n)!.map((b) => Object.freeze(b))) as BoardProgress[];
}

describe("processLine over generated tool lines", () => {
  it("gives exactly one entry holding the line, and never changes the boards it is given", () => {
    fc.assert(
      fc.property(fc.integer({ min: 1, max: 8 }), anyLine, (n, line) => {
        const boards = frozenBoards(n);
        const outcome = processLine(boards, line); // frozen: a mutation would throw
        expect(outcome.entry.message).toBe(line);
        expect(outcome.boards.map((b) => b.id)).toEqual(boards.map((b) => b.id));
      }),
    );
  });

  it("changes no board for a board number outside 1..N, and only the named board otherwise", () => {
    fc.assert(
      fc.property(fc.integer({ min: 1, max: 8 }), fc.oneof(progressLine, resultLine), (n, line) => {
        const boards = frozenBoards(n);
        const named = Number(/Board[ -](-?\d+)/.exec(line)![1]);
        const outcome = processLine(boards, line);
        if (named < 1 || named > n) {
          expect(outcome.boards).toBe(boards);
        } else {
          outcome.boards.forEach((b, i) => {
            if (b.id !== named) expect(b).toBe(boards[i]);
          });
        }
      }),
    );
  });
});

describe("LogFeed over generated operations", () => {
  // Operations interleaved with batches cut at any point by a clock the test moves.
  const op = fc.oneof(
    { weight: 6, arbitrary: anyLine.map((line) => ({ kind: "line" as const, line })) },
    { weight: 1, arbitrary: fc.integer({ min: -1, max: 9 }).map((n) => ({ kind: "init" as const, n })) },
    { weight: 1, arbitrary: fc.constant({ kind: "clear" as const }) },
    { weight: 2, arbitrary: fc.constant({ kind: "frame" as const }) },
  );

  it("appends every line exactly once and in order after the last clear", () => {
    fc.assert(
      fc.property(fc.array(op, { maxLength: 300 }), fc.integer({ min: 0, max: 3 }), (ops, budget) => {
        const frames: (() => void)[] = [];
        let clock = 0;
        const feed = new LogFeed({
          schedule: (task) => frames.push(task),
          minBudgetMs: budget,
          maxBudgetMs: budget,
          now: () => (clock += 1),
          log: { info: () => {}, error: () => {} },
          onChange: () => {},
        });
        let expected: string[] = [];
        for (const o of ops) {
          if (o.kind === "line") {
            feed.pushLine(o.line);
            expected.push(o.line);
          } else if (o.kind === "init") {
            feed.initBoards(o.n);
          } else if (o.kind === "clear") {
            feed.clear();
            expected = [];
          } else {
            frames.splice(0).forEach((run) => run());
          }
        }
        while (frames.length > 0) frames.splice(0).forEach((run) => run());
        expect(feed.pending).toBe(0);
        expect(feed.entries.map((e) => e.message)).toEqual(expected);
        expect(new Set(feed.entries.map((e) => e.key)).size).toBe(feed.entries.length);
      }),
    );
  });
});
