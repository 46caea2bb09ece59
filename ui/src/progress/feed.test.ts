import { batchBudget, EntryFilter, LogFeed, type LogRecord, MAX_BUDGET_MS } from "./feed";
import { makeBoards } from "./lines";

/**
 * A feed whose frames run only when the test says so, on a fake clock. Work
 * costs time: every clock read during a batch advances the clock by `msPerRead`
 * (the feed reads it once per 256 operations), so a budget of B ms applies
 * about B / msPerRead * 256 operations.
 */
function harness(msPerRead = 0) {
  const frames: (() => void)[] = [];
  let clock = 0;
  const log = { info: vi.fn(), error: vi.fn() };
  const onChange = vi.fn();
  const feed = new LogFeed({
    schedule: (task) => frames.push(task),
    now: () => (clock += msPerRead),
    log,
    onChange,
  });
  /** Runs the scheduled batch `gapMs` after the previous one; answers how long it worked. */
  const frame = (gapMs = 16) => {
    const task = frames.shift();
    if (!task) throw new Error("no frame scheduled");
    clock += gapMs;
    const before = clock;
    task();
    return clock - before;
  };
  return { feed, frames, frame, log, onChange };
}

const line = (i: number) => `[INFO] line ${i}`;

describe("batchBudget", () => {
  it.each([
    [0, 8],
    [16, 8],
    [40, 20],
    [110, 55],
    [150, MAX_BUDGET_MS],
    [5000, MAX_BUDGET_MS],
  ])("a batch %d ms after the previous one may work %d ms", (since, budget) => {
    expect(batchBudget(since)).toBe(budget);
  });
});

describe("LogFeed", () => {
  it("applies a burst of lines in one frame, in order, with one change notice", () => {
    const { feed, frames, frame, onChange } = harness();
    feed.boards = makeBoards(2)!;
    feed.pushLine("Board 1 burn progress 10%");
    feed.pushLine("Board 1 burn progress 20%");
    feed.pushLine("[ERROR] oops");
    expect(frames).toHaveLength(1);
    expect(feed.entries).toHaveLength(0);
    frame();
    expect(feed.entries.map((e) => e.message)).toEqual([
      "Board 1 burn progress 10%",
      "Board 1 burn progress 20%",
      "[ERROR] oops",
    ]);
    expect(feed.entries.map((e) => e.type)).toEqual(["info", "info", "error"]);
    expect(feed.boards[0].progress).toBe(20);
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(frames).toHaveLength(0);
  });

  it("spreads a flood over several frames without dropping or reordering lines", () => {
    const { feed, frames, frame } = harness(1);
    feed.boards = makeBoards(1)!;
    const total = 20000;
    for (let i = 0; i < total; i++) feed.pushLine(`Board 1 burn progress ${i / 100}%`);
    let batches = 0;
    while (frames.length > 0) {
      frame();
      batches++;
      // The newest applied line is the last entry after every batch.
      const last = feed.entries[feed.entries.length - 1];
      expect(feed.boards[0].progress).toBe(Number(/([\d.]+)%/.exec(last.message)![1]));
    }
    expect(batches).toBeGreaterThan(5);
    expect(feed.entries).toHaveLength(total);
    feed.entries.forEach((e, i) => expect(e.message).toBe(`Board 1 burn progress ${i / 100}%`));
    expect(new Set(feed.entries.map((e) => e.key)).size).toBe(total);
  });

  it("applies more lines per frame when frames come slowly, so a backlog drains as fast", () => {
    // The same work per line; the page needs 16 ms or 150 ms between batches to draw.
    const drain = (drawMs: number) => {
      const { feed, frames, frame } = harness(1);
      for (let i = 0; i < 100000; i++) feed.pushLine(line(i));
      const perFrame: number[] = [];
      let wall = 0;
      while (frames.length > 0) {
        const before = feed.entries.length;
        wall += drawMs + frame(drawMs);
        perFrame.push(feed.entries.length - before);
      }
      expect(feed.entries).toHaveLength(100000);
      feed.entries.forEach((e, i) => expect(e.message).toBe(line(i)));
      return { perFrame: perFrame.slice(0, -1), wall };
    };
    const leastBudgetLines = 8 * 256;
    const fast = drain(16);
    const slow = drain(150);
    expect(Math.min(...fast.perFrame)).toBeGreaterThanOrEqual(leastBudgetLines);
    expect(slow.perFrame[1]).toBeGreaterThan(5 * leastBudgetLines);
    // With a fixed budget per frame the slow frames would take about nine times as long;
    // the ceiling keeps them a little behind.
    expect(slow.wall).toBeLessThan(3 * fast.wall);
  });

  it("never works longer than the ceiling, however long ago the previous batch was", () => {
    const { feed, frame } = harness(1);
    for (let i = 0; i < 200000; i++) feed.pushLine(line(i));
    frame();
    // Ten seconds without a frame (a window in the background).
    const worked = frame(10000);
    expect(worked).toBeLessThanOrEqual(MAX_BUDGET_MS + 1);
    expect(worked).toBeGreaterThanOrEqual(MAX_BUDGET_MS);
    expect(feed.pending).toBeGreaterThan(0);
  });

  it("works the least budget when the previous batch was just now", () => {
    const { feed, frame } = harness(1);
    feed.pushLine(line(0));
    frame();
    for (let i = 1; i <= 3000; i++) feed.pushLine(line(i));
    // One clock read to start, then one per 256 lines until 8 ms have passed.
    expect(frame(1)).toBe(1 + 8);
    expect(feed.entries).toHaveLength(1 + 8 * 256);
  });

  it("keeps refresh and clear in arrival order with the lines around them", () => {
    const { feed, frame, log } = harness();
    feed.boards = makeBoards(3)!;
    feed.pushLine("Board 3 burn progress 50%");
    feed.initBoards(1);
    feed.pushLine("Board 1 burn progress 5%");
    feed.pushLine("Board 3 burn progress 60%");
    feed.clear();
    feed.pushLine("after clear");
    feed.initBoards(NaN);
    frame();
    expect(feed.boards).toMatchObject([{ id: 1, progress: 5, status: "running" }]);
    expect(feed.entries.map((e) => e.message)).toEqual(["after clear"]);
    expect(feed.epoch).toBe(1);
    expect(log.error).toHaveBeenCalledWith("initBoards: batchNum must be a positive integer");
  });

  it("logs the groups of every result line", () => {
    const { feed, frame, log } = harness();
    feed.boards = makeBoards(2)!;
    feed.pushLine("[Burn thread-1][12:00:01] [INFO] Board-2 Status: FAILED");
    frame();
    expect(log.info).toHaveBeenCalledWith("Result:", "INFO", "2", "FAILED");
    expect(feed.boards[1].status).toBe("failed");
    expect(feed.entries[0].type).toBe("error");
  });

  it("counts the run and its waiting boards from the tool's start, not from the set-up before the serial prompt", () => {
    const { feed, frame } = harness();
    feed.initBoards(3);
    frame(100); // set up at 100; the prompt is answered 30 s later
    feed.boards = feed.boards.map((b) => (b.id === 3 ? { ...b, tool: null } : b));
    feed.toolStarting();
    frame(30_000);
    expect(feed.boards.map((b) => b.startedAt)).toEqual([30_100, 30_100, 100]);
    expect(feed.runState).toMatchObject({ startedAt: 30_100, lastOutputAt: 30_100 });

    // The tool already spoke: nothing it timed is moved.
    feed.pushLine("Board 1 burn progress 5%");
    frame(1_000);
    feed.toolStarting();
    frame(1_000);
    expect(feed.boards[0]).toMatchObject({ startedAt: 30_100, progressAt: 31_100 });
    expect(feed.boards[1].startedAt).toBe(32_100);
    expect(feed.runState).toMatchObject({ startedAt: 30_100, lastOutputAt: 31_100 });
  });

  it("drainAll applies everything at once", () => {
    const { feed } = harness(1);
    for (let i = 0; i < 2000; i++) feed.pushLine(String(i));
    feed.drainAll();
    expect(feed.entries).toHaveLength(2000);
    expect(feed.pending).toBe(0);
  });
});

describe("EntryFilter", () => {
  const rec = (message: string, key: number): LogRecord => ({ message, type: "info", key });

  it("returns every entry for an empty search", () => {
    const entries = [rec("a", 0), rec("b", 1)];
    expect(new EntryFilter().apply(entries, 0, "")).toBe(entries);
  });

  it("matches without regard to case and extends only with new entries", () => {
    const f = new EntryFilter();
    const entries = [rec("[ERROR] one", 0), rec("fine", 1), rec("an error", 2)];
    expect(f.apply(entries, 0, "error").map((e) => e.key)).toEqual([0, 2]);
    entries.push(rec("ERROR again", 3), rec("nothing", 4));
    expect(f.apply(entries, 0, "error").map((e) => e.key)).toEqual([0, 2, 3]);
    // A new search starts over.
    expect(f.apply(entries, 0, "NOTHING").map((e) => e.key)).toEqual([4]);
    // Clearing the search shows all again.
    expect(f.apply(entries, 0, "")).toHaveLength(5);
  });

  it("narrows the current matches while the search text grows, and widens again", () => {
    const f = new EntryFilter();
    const entries = [rec("Error 12", 0), rec("error 13", 1), rec("warn 12", 2), rec("ERROR 123", 3)];
    expect(f.apply(entries, 0, "err").map((e) => e.key)).toEqual([0, 1, 3]);
    expect(f.apply(entries, 0, "error 12").map((e) => e.key)).toEqual([0, 3]);
    entries.push(rec("error 124", 4), rec("error 2", 5));
    expect(f.apply(entries, 0, "ERROR 12").map((e) => e.key)).toEqual([0, 3, 4]);
    // Shorter text: a fresh scan finds lines the narrower search had dropped.
    expect(f.apply(entries, 0, "error").map((e) => e.key)).toEqual([0, 1, 3, 4, 5]);
    // Text that merely contains the old one elsewhere narrows too.
    expect(f.apply(entries, 0, "error 1").map((e) => e.key)).toEqual([0, 1, 3, 4]);
  });

  it("cuts a long scan into slices and finishes it on later calls", () => {
    let clock = 0;
    // Every clock read costs 1 ms: a 1 ms budget ends a slice at the first check.
    const f = new EntryFilter(() => clock++);
    const entries = Array.from({ length: 5000 }, (_, i) => rec(i % 2 ? `odd ${i}` : `even ${i}`, i));
    let hits = f.apply(entries, 0, "ODD", 1);
    expect(f.pending).toBe(true);
    expect(hits.length).toBe(512);
    let calls = 1;
    while (f.pending) {
      hits = f.apply(entries, 0, "ODD", 1);
      calls++;
    }
    expect(calls).toBe(5);
    expect(hits.map((e) => e.key)).toEqual(entries.filter((e) => e.key % 2).map((e) => e.key));
    // Without a budget it is never left pending.
    expect(new EntryFilter(() => clock++).apply(entries, 0, "even").length).toBe(2500);
  });

  it("starts over after a clear even at the same length", () => {
    const f = new EntryFilter();
    expect(f.apply([rec("x1", 0)], 0, "x")).toHaveLength(1);
    expect(f.apply([rec("y1", 1)], 1, "x")).toHaveLength(0);
  });

  // Guards against quadratic work; the real timing is measured in the window.
  it("filters 200,000 entries in one pass", () => {
    const entries: LogRecord[] = [];
    for (let i = 0; i < 200_000; i++)
      entries.push(rec(`[INFO] Board ${i % 8} burn progress ${i % 100}% line ${i}`, i));
    const t0 = performance.now();
    const hits = new EntryFilter().apply(entries, 0, "LINE 19999");
    const elapsed = performance.now() - t0;
    // line 19999 and line 199990..199999
    expect(hits).toHaveLength(11);
    expect(elapsed).toBeLessThan(5000);
  });
});
