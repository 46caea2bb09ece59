import { type BoardProgress, makeBoards, processLine, retryBoards } from "./lines";
import { recordBoards, runToRecord } from "./runRecord";

const RESULT = (n: number, word: string, uid = `u${n}`) =>
  `[Burn thread-${n}][12:00:01] [INFO] flash.py:88 Board-${n} [UID: ${uid}] [Storage: emmc] Status: ${word}\n`;

/** Boards after the lines, each line read at the clock reading beside it. */
function afterLines(boards: BoardProgress[], lines: [string, number][]): BoardProgress[] {
  return lines.reduce((current, [line, at]) => processLine(current, line, at).boards, boards);
}

describe("a board's last error line", () => {
  it.each([
    {
      name: "the error line that names the board, not its result line",
      lines: ["[ERROR] Board 2: write failed at partition system (timeout)\n", RESULT(2, "FAILED")],
      lastErrors: [undefined, "[ERROR] Board 2: write failed at partition system (timeout)\n"],
    },
    {
      name: "the last of several, Board-N written with a hyphen too",
      lines: ["[ERROR] Board-1 first\n", "[ERROR] Board 1 second\n", "[ERROR] board-2 other\n"],
      lastErrors: ["[ERROR] Board 1 second\n", "[ERROR] board-2 other\n"],
    },
    {
      name: "the failed result line when no other error named the board",
      lines: [RESULT(1, "FAILED")],
      lastErrors: [RESULT(1, "FAILED"), undefined],
    },
    {
      name: "no error line: warnings and info naming the board do not count",
      lines: ["[WARNING] Board 1 slow\n", "[INFO] Board 2: connected\n", "[ERROR] burn finished with failures\n"],
      lastErrors: [undefined, undefined],
    },
    {
      name: "a board that starts again at 1 % drops the old one",
      lines: ["[ERROR] Board 1 failed once\n", RESULT(1, "FAILED"), "Board 1 burn progress 1%\n"],
      lastErrors: [undefined, undefined],
    },
  ])("$name", ({ lines, lastErrors }) => {
    const boards = afterLines(makeBoards(2, 0)!, lines.map((l, i) => [l, i + 1]));
    expect(boards.map((b) => b.lastError)).toEqual(lastErrors);
  });

  it("follows the tool's numbers in a retry", () => {
    const retry = retryBoards(makeBoards(3, 0)!, [3], 10);
    const boards = afterLines(retry, [["[ERROR] Board 1: no device\n", 11]]);
    expect(boards.map((b) => b.lastError)).toEqual([undefined, undefined, "[ERROR] Board 1: no device\n"]);
  });
});

describe("the run told to the records", () => {
  const origin = 1_765_000_000_000.4;
  const args = ["-p", "K2", "-l", "serial", "-i", "/img", "--batch_num", "3", "--serial", "COM5,COM7,COM9"];

  it("holds every board of the run with its epoch times, result and last error", () => {
    const boards = afterLines(makeBoards(3, 1000)!, [
      [RESULT(1, "SUCCESS", "0bdc23a9"), 5000],
      ["[ERROR] Board 2: write failed\r\n", 6000],
      [RESULT(2, "FAILED"), 6500],
      ["Board 3 burn progress 40%\n", 7000],
    ]);
    expect(recordBoards(boards, args, origin)).toEqual([
      { board: 1, port: "COM5", board_ip: "", uid: "0bdc23a9", storage: "emmc", result: "success",
        started_at_ms: 1_765_000_001_000, finished_at_ms: 1_765_000_005_000, last_error: "" },
      { board: 2, port: "COM7", board_ip: "", uid: "u2", storage: "emmc", result: "failed",
        started_at_ms: 1_765_000_001_000, finished_at_ms: 1_765_000_006_500, last_error: "[ERROR] Board 2: write failed" },
      // Still running at the end: not finished, no finish time.
      { board: 3, port: "COM9", board_ip: "", uid: "", storage: "", result: "unfinished",
        started_at_ms: 1_765_000_001_000, finished_at_ms: null, last_error: "" },
    ]);
  });

  it("a retry holds only its rows and names the run it retries; a first run names none", () => {
    const first = afterLines(makeBoards(3, 0)!, [[RESULT(2, "FAILED"), 5]]);
    const retried = afterLines(retryBoards(first, [2], 100), [[RESULT(1, "SUCCESS", "u7"), 200]]);
    const retryArgs = ["-i", "/img", "--batch_num", "1", "--serial", "COM7"];
    const retry = runToRecord({ id: 2, boards: retried, args: retryArgs, exitCode: 0, retry: true }, "run-1", 0);
    expect(retry.retry_of).toBe("run-1");
    expect(retry.args).toEqual(retryArgs);
    expect(retry.boards.map((b) => [b.board, b.port, b.uid, b.result])).toEqual([[2, "COM7", "u7", "success"]]);

    const full = runToRecord({ id: 1, boards: first, args, exitCode: 1, retry: false }, "run-0", 0);
    expect(full.retry_of).toBeNull();
    expect(full.exit_code).toBe(1);
    // Without the id the run was started with, the backend finds the run by its arguments.
    expect(full.run_id).toBeNull();
    expect(runToRecord({ id: 1, boards: first, args, exitCode: 1, retry: false }, null, 0, "run-7").run_id).toBe("run-7");
  });
});
