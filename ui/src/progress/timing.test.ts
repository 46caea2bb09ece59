// The clock rules of the progress window, run through the real feed with fake timers:
// every step moves the page's clock, hands the feed what the window would receive, and
// looks at what the rows, the watchdog and the summary show then.

import en from "../locales/en.json";
import zhCN from "../locales/zh-CN.json";
import { LogFeed } from "./feed";
import { makeBoards } from "./lines";
import { type RunSummary, rowsToRetry, summaryIsSuccess } from "./run";
import { summaryText } from "./summaryText";
import { boardElapsedMs, boardStalled, formatElapsed, toolSilent } from "./timing";
import { durationText } from "./watchdogSetting";

const RESULT = (n: number, word: "SUCCESS" | "FAILED") =>
  `[Burn thread-${n}][12:00:01] [INFO] flash.py:88 Board-${n} [UID: 0${n}] [Storage: emmc] Status: ${word}\n`;
const PROGRESS = (n: number, p: number) => `Board ${n} burn progress ${p}%\r`;
const EXIT = (code: number) => `Process terminated, exit code: ${code}`;

type Step = {
  /** Milliseconds the clock moves before this step. */
  after: number;
  line?: string;
  init?: number;
  retry?: number[];
  clear?: true;
  /** What shows after the step. */
  elapsed?: (string | null)[];
  stalled?: boolean[];
  silent?: boolean;
  summary?: Partial<RunSummary> | null;
};

type Scenario = { name: string; boards: number; watchdogMs: number; steps: Step[] };

const scenarios: Scenario[] = [
  {
    name: "elapsed times tick while boards run and freeze at their results",
    boards: 3,
    watchdogMs: 0,
    steps: [
      { after: 0, elapsed: ["0:00", "0:00", "0:00"] },
      { after: 2500, line: PROGRESS(1, 40), elapsed: ["0:02", "0:02", "0:02"] },
      { after: 1000, line: RESULT(2, "FAILED"), elapsed: ["0:03", "0:03", "0:03"] },
      { after: 4000, line: RESULT(1, "SUCCESS"), elapsed: ["0:07", "0:03", "0:07"] },
      { after: 60000, elapsed: ["0:07", "0:03", "1:07"] },
      // Board 3 is still running at the exit line: it freezes then and counts as not finished.
      {
        after: 1000,
        line: EXIT(1),
        elapsed: ["0:07", "0:03", "1:08"],
        summary: { succeeded: 1, failed: 1, unfinished: 1, totalMs: 68500, exitCode: 1 },
      },
      { after: 3600_000, elapsed: ["0:07", "0:03", "1:08"] },
      // A refresh for a new run restarts every clock and takes the summary away.
      { after: 0, init: 2, elapsed: ["0:00", "0:00"], summary: null },
      { after: 3_725_000, elapsed: ["1:02:05", "1:02:05"] },
    ],
  },
  {
    name: "the watchdog marks a quiet running board and clears on its next line",
    boards: 2,
    watchdogMs: 10000,
    steps: [
      { after: 9999, stalled: [false, false], silent: false },
      // Measured from the run's set-up before the first progress line.
      { after: 1, stalled: [true, true], silent: true },
      { after: 0, line: PROGRESS(1, 1), stalled: [false, true], silent: false },
      { after: 9000, line: PROGRESS(2, 5), stalled: [false, false], silent: false },
      { after: 1000, stalled: [true, false], silent: false },
      { after: 9000, stalled: [true, true], silent: true },
      // A result clears the mark for good; a board that is done is never stalled.
      { after: 0, line: RESULT(1, "FAILED"), stalled: [false, true], silent: false },
      { after: 60000, stalled: [false, true], silent: true },
      // Nothing is marked once the run has ended.
      { after: 0, line: EXIT(-1), stalled: [false, false], silent: false },
      { after: 60000, stalled: [false, false], silent: false },
    ],
  },
  {
    name: "a watchdog time of 0 is off",
    boards: 1,
    watchdogMs: 0,
    steps: [{ after: 3600_000, stalled: [false], silent: false }],
  },
  {
    name: "every board succeeded with exit code 0",
    boards: 2,
    watchdogMs: 0,
    steps: [
      { after: 1200, line: RESULT(1, "SUCCESS") },
      { after: 1200, line: RESULT(2, "SUCCESS") },
      {
        after: 100,
        line: EXIT(0),
        summary: { succeeded: 2, failed: 0, unfinished: 0, totalMs: 2500, exitCode: 0 },
      },
      // Clear Logs takes the summary away; the boards stay.
      { after: 0, clear: true, summary: null, elapsed: ["0:01", "0:02"] },
    ],
  },
  {
    name: "a retry restarts only its rows and maps the tool's boards to them",
    boards: 4,
    watchdogMs: 5000,
    steps: [
      { after: 1000, line: RESULT(1, "SUCCESS") },
      { after: 1000, line: RESULT(2, "FAILED") },
      { after: 1000, line: RESULT(3, "SUCCESS") },
      { after: 1000, line: RESULT(4, "FAILED") },
      { after: 0, line: EXIT(1), summary: { succeeded: 2, failed: 2, unfinished: 0, exitCode: 1 } },
      { after: 10000, retry: [2, 4], elapsed: ["0:01", "0:00", "0:03", "0:00"], summary: null },
      { after: 5000, stalled: [false, true, false, true], silent: true },
      // The tool's board 2 of the retry is row 4.
      { after: 2000, line: RESULT(2, "SUCCESS"), elapsed: ["0:01", "0:07", "0:03", "0:07"] },
      { after: 1000, line: RESULT(1, "SUCCESS"), elapsed: ["0:01", "0:08", "0:03", "0:07"] },
      {
        after: 0,
        line: EXIT(0),
        summary: { succeeded: 4, failed: 0, unfinished: 0, totalMs: 8000, exitCode: 0 },
      },
    ],
  },
];

describe("run clock rules", () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "performance"] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each(scenarios)("$name", ({ boards, watchdogMs, steps }) => {
    const feed = new LogFeed({
      schedule: (task) => setTimeout(task, 0),
      log: { info: () => {}, error: () => {} },
      onChange: () => {},
    });
    feed.initBoards(boards);
    vi.advanceTimersByTime(0);
    steps.forEach((step, i) => {
      vi.advanceTimersByTime(step.after);
      if (step.init !== undefined) feed.initBoards(step.init);
      if (step.retry) feed.retryBoards(step.retry, "— retry —");
      if (step.clear) feed.clear();
      if (step.line !== undefined) feed.pushLine(step.line);
      feed.drainAll();
      const now = performance.now();
      const where = `step ${i + 1}`;
      if (step.elapsed) {
        expect(feed.boards.map((b) => {
          const ms = boardElapsedMs(b, now);
          return ms === null ? null : formatElapsed(ms);
        }), where).toEqual(step.elapsed);
      }
      if (step.stalled) {
        expect(feed.boards.map((b) => boardStalled(b, feed.runState.on, now, watchdogMs)), where).toEqual(step.stalled);
      }
      if (step.silent !== undefined) expect(toolSilent(feed.runState, now, watchdogMs), where).toBe(step.silent);
      if (step.summary === null) expect(feed.runState.summary, where).toBeUndefined();
      else if (step.summary) expect(feed.runState.summary, where).toMatchObject(step.summary);
    });
  });

  it("offers a retry of the failed and unfinished rows only once the run has ended", () => {
    const feed = new LogFeed({ schedule: (task) => task(), log: { info: () => {}, error: () => {} }, onChange: () => {} });
    feed.initBoards(4);
    feed.pushLine(RESULT(1, "SUCCESS"));
    feed.pushLine(RESULT(3, "FAILED"));
    expect(rowsToRetry(feed.runState, feed.boards)).toEqual([]);
    feed.pushLine(EXIT(1));
    expect(rowsToRetry(feed.runState, feed.boards)).toEqual([2, 3, 4]);
    feed.clear();
    expect(rowsToRetry(feed.runState, feed.boards)).toEqual([2, 3, 4]);
    feed.retryBoards([2, 3, 4], "— retry —");
    expect(rowsToRetry(feed.runState, feed.boards)).toEqual([]);
    expect(feed.entries.map((e) => [e.message, e.type])).toEqual([["— retry —", "status"]]);
  });

  it("a window without a run has no clocks", () => {
    const boards = makeBoards(2)!;
    expect(boardElapsedMs(boards[0], 5000)).toBeNull();
  });
});

describe("formatElapsed", () => {
  it.each([
    [0, "0:00"],
    [999, "0:00"],
    [1000, "0:01"],
    [59_999, "0:59"],
    [60_000, "1:00"],
    [151_000, "2:31"],
    [3_599_999, "59:59"],
    [3_600_000, "1:00:00"],
    [36_061_000, "10:01:01"],
    [-5, "0:00"],
  ])("%i ms is %s", (ms, text) => expect(formatElapsed(ms)).toBe(text));
});

describe("summary and watchdog texts", () => {
  const translate = (catalogue: object) => (key: string, values: Record<string, unknown> = {}) => {
    const text = key.split(".").reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], catalogue);
    return String(text).replace(/\{(\w+)\}/g, (_, name: string) => String(values[name]));
  };
  const base: RunSummary = { succeeded: 2, failed: 1, unfinished: 0, totalMs: 151_000, exitCode: 0 };

  it.each([
    ["counts and total time", base, "Finished: 2 succeeded, 1 failed · 2:31", "已完成：成功 2，失败 1 · 2:31"],
    [
      "zero counts are shown",
      { ...base, succeeded: 0, failed: 0, unfinished: 3 },
      "Finished: 0 succeeded, 0 failed, 3 not finished · 2:31",
      "已完成：成功 0，失败 0，未完成 3 · 2:31",
    ],
    [
      "unfinished boards and a non-zero exit code",
      { ...base, unfinished: 1, exitCode: 1 },
      "Finished: 2 succeeded, 1 failed, 1 not finished · 2:31 · exit code 1",
      "已完成：成功 2，失败 1，未完成 1 · 2:31 · 退出码 1",
    ],
    [
      "a stopped tool",
      { ...base, failed: 0, unfinished: 1, exitCode: -1, totalMs: 3_700_000 },
      "Finished: 2 succeeded, 0 failed, 1 not finished · 1:01:40 · exit code -1",
      "已完成：成功 2，失败 0，未完成 1 · 1:01:40 · 退出码 -1",
    ],
  ])("%s", (_, summary, english, chinese) => {
    expect(summaryText(summary, translate(en))).toBe(english);
    expect(summaryText(summary, translate(zhCN))).toBe(chinese);
  });

  it.each([
    [{ ...base, failed: 0 }, true],
    [base, false],
    [{ ...base, failed: 0, unfinished: 1 }, false],
    [{ ...base, failed: 0, exitCode: 2 }, false],
  ])("green only when every board succeeded and the exit code is 0 (%#)", (summary, green) => {
    expect(summaryIsSuccess(summary)).toBe(green);
  });

  it.each([
    [10, "No progress for 10 s", "已 10 秒无进度", "刷机工具已 10 秒无输出"],
    [30, "No progress for 30 s", "已 30 秒无进度", "刷机工具已 30 秒无输出"],
    [60, "No progress for 1 min", "已 1 分钟无进度", "刷机工具已 1 分钟无输出"],
    [120, "No progress for 2 min", "已 2 分钟无进度", "刷机工具已 2 分钟无输出"],
    [1800, "No progress for 30 min", "已 30 分钟无进度", "刷机工具已 30 分钟无输出"],
  ])("watchdog of %i s", (seconds, english, chinese, toolChinese) => {
    const d = durationText(seconds);
    for (const [catalogue, board, tool] of [
      [en, english, english.replace("No progress for", "The tool has printed nothing for")],
      [zhCN, chinese, toolChinese],
    ] as const) {
      const t = translate(catalogue);
      const duration = t(d.key, { n: d.n });
      expect(t("pages.logs.watchdog.board", { duration })).toBe(board);
      expect(t("pages.logs.watchdog.tool", { duration })).toBe(tool);
    }
  });
});
