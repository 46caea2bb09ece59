import {
  type BoardProgress,
  type EntryType,
  makeBoards,
  parseBatchNumber,
  percentText,
  processLine,
  retryBoards,
} from "./lines";

const two = (): BoardProgress[] => makeBoards(2)!;
const RESULT_OK =
  "[Burn thread-1][12:00:01] [INFO] task.py:88 Board-1 [UID: 0a1b] [Storage: emmc] Status: SUCCESS";

type Case = {
  name: string;
  line: string;
  start?: BoardProgress[];
  type: EntryType;
  boards: Partial<BoardProgress>[];
  result?: [string, string, string];
};

const cases: Case[] = [
  {
    name: "progress line sets the fraction and stays info",
    line: "Board 2 burn progress 45.6%",
    type: "info",
    boards: [
      { id: 1, progress: 0 },
      { id: 2, progress: 45.6, status: "running" },
    ],
  },
  {
    name: "progress pattern ignores letter case",
    line: "BOARD 2 BURN PROGRESS 7%",
    type: "info",
    boards: [{ progress: 0 }, { progress: 7 }],
  },
  {
    name: "progress line with a level tag takes the tag's type",
    line: "[PROGRESS] Board 1 burn progress 100%\n",
    type: "progress",
    boards: [{ progress: 100, status: "running" }, { progress: 0 }],
  },
  {
    name: "every progress match of a line applies, in order",
    line: "Board 1 burn progress 10% Board 2 burn progress 20%",
    type: "info",
    boards: [{ progress: 10 }, { progress: 20 }],
  },
  {
    // A burst rewritten with CR arrives as one line; the bar shows its last update.
    name: "a burst of updates of one board ends at the last",
    line: "Board 2 burn progress 58%\rBoard 2 burn progress 59%\rBoard 2 burn progress 61%\n",
    type: "info",
    boards: [{ progress: 0 }, { progress: 61 }],
  },
  {
    name: "a burst through 1 % sets a failed board running again",
    line: "Board 1 burn progress 1%\rBoard 1 burn progress 3%\r",
    start: [
      { id: 1, progress: 80, status: "failed" },
      { id: 2, progress: 0, status: "running" },
    ],
    type: "info",
    boards: [{ progress: 3, status: "running" }, {}],
  },
  {
    name: "in a retry the tool's board 1 is the row it was given",
    line: "Board 1 burn progress 30%",
    start: [
      { id: 1, progress: 100, status: "success", tool: null },
      { id: 2, progress: 0, status: "running", tool: 1 },
    ],
    type: "info",
    boards: [{ progress: 100, status: "success" }, { progress: 30 }],
  },
  {
    name: "in a retry a row outside it takes no result",
    line: "[Burn thread-2][12:00:01] [INFO] Board-2 Status: FAILED",
    start: [
      { id: 1, progress: 100, status: "success", tool: null },
      { id: 2, progress: 0, status: "running", tool: 1 },
    ],
    type: "error",
    boards: [{ status: "success" }, { status: "running" }],
    result: ["INFO", "2", "FAILED"],
  },
  {
    name: "board outside 1..N changes nothing but is logged",
    line: "Board 3 burn progress 50%",
    type: "info",
    boards: [{ progress: 0 }, { progress: 0 }],
  },
  {
    name: "exactly 1 % sets a failed board back to running",
    line: "Board 1 burn progress 1%",
    start: [
      { id: 1, progress: 80, status: "failed" },
      { id: 2, progress: 0, status: "running" },
    ],
    type: "info",
    boards: [{ progress: 1, status: "running" }, {}],
  },
  {
    name: "1.0 % reads as exactly 1",
    line: "Board 1 burn progress 1.0%",
    start: [
      { id: 1, progress: 80, status: "success" },
      { id: 2, progress: 0, status: "running" },
    ],
    type: "info",
    boards: [{ progress: 1, status: "running" }, {}],
  },
  {
    name: "1.5 % keeps a failed board failed",
    line: "Board 1 burn progress 1.5%",
    start: [
      { id: 1, progress: 80, status: "failed" },
      { id: 2, progress: 0, status: "running" },
    ],
    type: "info",
    boards: [{ progress: 1.5, status: "failed" }, {}],
  },
  {
    name: "full result line marks success and is a status entry",
    line: RESULT_OK,
    type: "status",
    boards: [{ status: "success" }, { status: "running" }],
    result: ["INFO", "1", "SUCCESS"],
  },
  {
    name: "FAILED result marks the board failed and is an error entry",
    line: RESULT_OK.replace("SUCCESS", "FAILED"),
    type: "error",
    boards: [{ status: "failed" }, {}],
    result: ["INFO", "1", "FAILED"],
  },
  {
    name: "result without source location, UID or storage",
    line: "[Burn thread-2][23:59:59][ERROR]Board-2 Status:FAILED",
    type: "error",
    boards: [{ status: "running" }, { status: "failed" }],
    result: ["ERROR", "2", "FAILED"],
  },
  {
    name: "result with only the UID part",
    line: "[Burn thread-7][01:02:03] [WARN] Board-2 [UID: x] Status: SUCCESS",
    type: "status",
    boards: [{}, { status: "success" }],
    result: ["WARN", "2", "SUCCESS"],
  },
  {
    name: "status word in mixed case counts as failed",
    line: RESULT_OK.replace("SUCCESS", "Success"),
    type: "error",
    boards: [{ status: "failed" }, {}],
    result: ["INFO", "1", "Success"],
  },
  {
    name: "result pattern ignores letter case of the frame",
    line: "[burn THREAD-1][12:00:01] [info] Board-1 status: SUCCESS",
    type: "status",
    boards: [{ status: "success" }, {}],
    result: ["info", "1", "SUCCESS"],
  },
  {
    name: "a blank between the thread and time brackets is not a result",
    line: "[Burn thread-1] [12:00:01] [INFO] task.py:88 Board-1 Status: SUCCESS",
    type: "info",
    boards: [{ status: "running" }, {}],
  },
  {
    name: "result for an unknown board is still logged",
    line: "[Burn thread-1][12:00:01] [INFO] Board-9 Status: SUCCESS",
    type: "status",
    boards: [{ status: "running" }, { status: "running" }],
    result: ["INFO", "9", "SUCCESS"],
  },
  {
    name: "a line that is progress and result applies both",
    line: "Board 2 burn progress 100% [Burn thread-1][12:00:01] [INFO] Board-2 Status: SUCCESS",
    type: "status",
    boards: [{}, { progress: 100, status: "success" }],
    result: ["INFO", "2", "SUCCESS"],
  },
  { name: "[WARNING] is a warning", line: "[WARNING] low disk", type: "warning", boards: [{}, {}] },
  { name: "[WARN] alone stays info", line: "[WARN] low disk", type: "info", boards: [{}, {}] },
  { name: "[error] in lower case is an error", line: "x [error] y", type: "error", boards: [{}, {}] },
  {
    name: "first level tag wins",
    line: "[INFO] then [ERROR]",
    type: "info",
    boards: [{}, {}],
  },
  { name: "plain line is info", line: "hello\r\n", type: "info", boards: [{}, {}] },
];

describe("processLine", () => {
  it.each(cases)("$name", ({ line, start, type, boards, result }) => {
    const before = start ?? two();
    const snapshot = JSON.stringify(before);
    const out = processLine(before, line);
    expect(out.entry).toEqual({ message: line, type });
    expect(out.result).toEqual(result);
    boards.forEach((expected, i) => expect(out.boards[i]).toMatchObject(expected));
    // The input list is never changed in place.
    expect(JSON.stringify(before)).toBe(snapshot);
  });

  it("returns the same board list when nothing changed", () => {
    const boards = two();
    expect(processLine(boards, "[INFO] nothing").boards).toBe(boards);
    expect(processLine(boards, "Board 5 burn progress 5%").boards).toBe(boards);
  });
});

describe("processLine at a clock reading", () => {
  it("stamps progress and results, keeps UID and storage, and notices the exit line", () => {
    let boards = makeBoards(2, 100)!;
    boards = processLine(boards, "Board 1 burn progress 5%", 150).boards;
    expect(boards[0]).toMatchObject({ startedAt: 100, progressAt: 150 });
    expect(boards[0].frozenAt).toBeUndefined();
    boards = processLine(boards, RESULT_OK, 900).boards;
    expect(boards[0]).toMatchObject({ finishedAt: 900, frozenAt: 900, uid: "0a1b", storage: "emmc" });
    expect(boards[1]).toEqual({ id: 2, progress: 0, status: "running", startedAt: 100 });
    // Starting again at 1 % runs the board's clock again.
    boards = processLine(boards, "Board 1 burn progress 1%", 950).boards;
    expect(boards[0].frozenAt).toBeUndefined();
    expect(boards[0].finishedAt).toBeUndefined();

    expect(processLine(boards, "Process terminated, exit code: -1", 1000).exitCode).toBe(-1);
    expect(processLine(boards, "Process terminated, exit code: 3").exitCode).toBe(3);
    expect(processLine(boards, "[INFO] Process terminated, exit code: 3").exitCode).toBeUndefined();
  });

  it("a result without UID or storage leaves them out", () => {
    const boards = processLine(makeBoards(2, 0)!, "[Burn thread-2][23:59:59][ERROR]Board-2 Status:FAILED", 5).boards;
    expect(boards[1].uid).toBeUndefined();
    expect(boards[1].storage).toBeUndefined();
  });
});

describe("retryBoards", () => {
  it("restarts the rows of the retry, numbered in order, and keeps the others", () => {
    const done: BoardProgress[] = [
      { id: 1, progress: 100, status: "success", startedAt: 0, finishedAt: 9, frozenAt: 9 },
      { id: 2, progress: 60, status: "failed", startedAt: 0, finishedAt: 5, frozenAt: 5, uid: "u" },
      { id: 3, progress: 100, status: "success", startedAt: 0, finishedAt: 8, frozenAt: 8 },
      { id: 4, progress: 40, status: "running", startedAt: 0, frozenAt: 10 },
    ];
    expect(retryBoards(done, [2, 4], 20)).toEqual([
      { ...done[0], tool: null },
      { id: 2, progress: 0, status: "running", tool: 1, startedAt: 20 },
      { ...done[2], tool: null },
      { id: 4, progress: 0, status: "running", tool: 2, startedAt: 20 },
    ]);
  });
});

describe("makeBoards", () => {
  it.each([
    [1, 1],
    [3, 3],
    [8, 8],
  ])("%i gives %i running boards at 0", (n, len) => {
    const b = makeBoards(n)!;
    expect(b).toHaveLength(len);
    b.forEach((x, i) => expect(x).toEqual({ id: i + 1, progress: 0, status: "running" }));
  });

  it.each([0, -1, 2.5, NaN, Infinity])("%s is refused", (n) => {
    expect(makeBoards(n)).toBeNull();
  });
});

describe("parseBatchNumber", () => {
  it.each([
    ["2", 2],
    ["08", 8],
    ["3abc", 3],
    [undefined, 0],
    [null, 0],
    [4, 4],
  ])("%s -> %s", (value, n) => {
    expect(parseBatchNumber(value)).toBe(n);
  });

  it.each(["", "abc", "x2"])("%j is not a number", (value) => {
    expect(parseBatchNumber(value)).toBeNaN();
  });
});

describe("percentText", () => {
  it.each([
    [0, "0%"],
    [45.6, "46%"],
    [45.5, "46%"],
    [45.49, "45%"],
    [0.5, "1%"],
    [99.5, "100%"],
    [100, "100%"],
    [0.49999999999999994, "0%"],
  ])("%s -> %s", (p, text) => {
    expect(percentText(p)).toBe(text);
  });
});
