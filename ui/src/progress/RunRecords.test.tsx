// The progress window and the board records, on the real page with the test host and
// fake timers: a run is recorded after its report, a retry names the run it retries,
// "flashed before" marks, the records state in the summary bar, and records that fail.

import { Commands } from "../host/commands";
import { act, render, screen } from "@testing-library/react";
import { fakeHost } from "../host/fakeHost";
import type { RecordedRun, RecordsStatus, RunToRecord } from "../records/api";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import LogsPage from "./LogsPage";

const RESULT = (n: number, word: string, uid = `u${n}`) =>
  `[Burn thread-${n}][12:00:01] [INFO] flash.py:88 Board-${n} [UID: ${uid}] [Storage: emmc] Status: ${word}\n`;
const EXIT = (code: number) => `Process terminated, exit code: ${code}`;
const ARGS = ["-p", "K2", "-l", "serial", "-i", "/img", "--batch_num", "3", "--serial", "COM5,COM7,COM9"];

async function pass(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function open(batch: number, args: string[]) {
  window.history.pushState({}, "", `/log-window?batch_num=${batch}&locale=en`);
  render(<LogsPage />);
  await pass();
  await pass();
  act(() => fakeHost.fire("run-args", { args }));
  await pass();
}

async function lines(...sent: string[]) {
  act(() => sent.forEach((l) => fakeHost.fire("burn_logs", l)));
  await pass(100);
}

const text = (id: string) => screen.queryByTestId(id)?.textContent ?? null;
const recorded = () => fakeHost.invokedWith(Commands.recordBurnRun).map((a) => a.run as RunToRecord);

/** The backend's answer: run ids run-1, run-2, ...; `before` marks boards by row. */
function recordsBackend(before: Record<number, RecordedRun["records"][number]["flashed_before"]> = {}) {
  let n = 0;
  fakeHost.answer(Commands.recordBurnRun, (args) => {
    const run = args.run as RunToRecord;
    n++;
    return {
      run_id: `run-${n}`,
      records: run.boards.map((b) => ({ board: b.board, record_id: `rec-${n}-${b.board}`, flashed_before: before[b.board] ?? null })),
    } satisfies RecordedRun;
  });
}

describe("the progress window records its runs", () => {
  let status: RecordsStatus;
  beforeEach(async () => {
    vi.useFakeTimers({
      toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "requestAnimationFrame", "cancelAnimationFrame", "performance", "Date"],
    });
    fakeHost.runIn("burn_logs");
    fakeHost.answer(Commands.stopQuarn);
    fakeHost.answer(Commands.writeBurnReport, () => "/work/logs/burn-1.csv");
    status = { state: "up_to_date", waiting: 0, unreachable_since: null, last_error: null };
    fakeHost.answer(Commands.getRecordsStatus, () => status);
    vi.spyOn(logger, "info").mockImplementation(() => {});
    vi.spyOn(logger, "error").mockImplementation(() => {});
    vi.spyOn(document, "hasFocus").mockImplementation(() => true);
    window.localStorage.clear();
    await act(() => i18n.changeLanguage("en"));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("after the report, with the run's arguments, exit code and boards; marks boards flashed before", async () => {
    const d = new Date();
    const today = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    // A time of today shows its clock only.
    recordsBackend({ 1: { station: "line2-st4", finished_at: `${today}T09:15:00+08:00`, source: "central" } });
    await open(3, ARGS);
    await pass(1000);
    await lines("[ERROR] Board 2: write failed (timeout)\n", RESULT(1, "SUCCESS", "0bdc23a9"), RESULT(2, "FAILED"), RESULT(3, "SUCCESS"), EXIT(1));
    await pass(100);

    expect(fakeHost.calls.filter((c) => c.startsWith(`invoke ${Commands.writeBurnReport}`) || c.startsWith(`invoke ${Commands.recordBurnRun}`))).toEqual([
      `invoke ${Commands.writeBurnReport}`,
      `invoke ${Commands.recordBurnRun}`,
    ]);
    const [run] = recorded();
    expect(run.retry_of).toBeNull();
    expect(run.args).toEqual(ARGS);
    expect(run.exit_code).toBe(1);
    expect(run.boards.map((b) => [b.board, b.port, b.uid, b.result, b.last_error])).toEqual([
      [1, "COM5", "0bdc23a9", "success", ""],
      [2, "COM7", "u2", "failed", "[ERROR] Board 2: write failed (timeout)"],
      [3, "COM9", "u3", "success", ""],
    ]);
    // The CSV report is the same as without records.
    expect((fakeHost.invokedWith(Commands.writeBurnReport)[0].rows as { board: number }[]).map((r) => r.board)).toEqual([1, 2, 3]);

    expect(text("board-1-flashed-before")).toContain("Flashed before (central records): line2-st4, 09:15");
    expect(screen.queryByTestId("board-2-flashed-before")).toBeNull();
    expect(text("run-records-status")).toBe("Central records: up to date");
  });

  it("the report names the run's id when the window was told it, and none for a run without one", async () => {
    recordsBackend();
    window.history.pushState({}, "", "/log-window?batch_num=1&locale=en");
    render(<LogsPage />);
    await pass();
    await pass();
    act(() => fakeHost.fire("run-args", { args: ARGS.slice(0, 6), run_id: "run-started-7" }));
    await pass();
    // The page cannot read this result line: the backend's records can.
    await lines("Board-1 [UID: \uFFFD] Status: SUCC\uFFFDSS\n", EXIT(0));
    await pass(100);
    act(() => fakeHost.fire("refresh-status", { batchNum: "1", locale: "en" }));
    act(() => fakeHost.fire("run-args", { args: ARGS.slice(0, 6) }));
    await pass(100);
    await lines(RESULT(1, "SUCCESS"), EXIT(0));
    await pass(100);

    const reports = fakeHost.invokedWith(Commands.writeBurnReport);
    expect(reports.map((r) => r.run_id)).toEqual(["run-started-7", undefined]);
    expect(reports.map((r) => "run_id" in r)).toEqual([true, false]);
  });

  it("a retry names the recorded run it retries and restarts only its rows' marks", async () => {
    recordsBackend({
      1: { station: "here", finished_at: "2026-01-02T08:00:00+08:00", source: "station" },
      2: { station: "here", finished_at: "2026-01-02T08:00:00+08:00", source: "station" },
    });
    await open(3, ARGS);
    await lines(RESULT(1, "SUCCESS"), RESULT(2, "FAILED"), RESULT(3, "FAILED"), EXIT(1));
    await pass(100);
    expect(text("board-1-flashed-before")).toContain("here, 2026-01-02 08:00");
    expect(text("board-2-flashed-before")).not.toBeNull();

    act(() => fakeHost.fire("refresh-status", { batchNum: "2", locale: "en", retry: [2, 3] }));
    act(() => fakeHost.fire("run-args", { args: ["-i", "/img", "--batch_num", "2", "--serial", "COM7,COM9"] }));
    await pass(100);
    // Row 1 did not run again: its mark stays. Row 2 starts again: its mark goes.
    expect(screen.queryByTestId("board-1-flashed-before")).not.toBeNull();
    expect(screen.queryByTestId("board-2-flashed-before")).toBeNull();

    await lines(RESULT(1, "SUCCESS"), RESULT(2, "SUCCESS"), EXIT(0));
    await pass(100);
    const [, retry] = recorded();
    expect(retry.retry_of).toBe("run-1");
    expect(retry.boards.map((b) => [b.board, b.port, b.result])).toEqual([
      [2, "COM7", "success"],
      [3, "COM9", "success"],
    ]);

    // A retry of the retry names the retry.
    act(() => fakeHost.fire("refresh-status", { batchNum: "1", locale: "en", retry: [3] }));
    await pass(100);
    await lines(RESULT(1, "SUCCESS"), EXIT(0));
    await pass(100);
    expect(recorded()[2].retry_of).toBe("run-2");
  });

  it("records that fail block nothing: the summary says so, the report stands, the next run is recorded", async () => {
    fakeHost.answer(Commands.recordBurnRun, () => {
      throw new Error("records store: disk full");
    });
    await open(1, ["--batch_num", "1"]);
    await lines(RESULT(1, "SUCCESS"), EXIT(0));
    await pass(100);
    expect(text("run-summary-text")).toBe("Finished: 1 succeeded, 0 failed · 0:00");
    expect(text("run-report")).toBe("Report: /work/logs/burn-1.csv");
    expect(text("run-records-error")).toBe("This run was not recorded: records store: disk full");

    recordsBackend();
    act(() => fakeHost.fire("refresh-status", { batchNum: "1", locale: "en" }));
    await lines(RESULT(1, "SUCCESS"), EXIT(0));
    await pass(100);
    expect(recorded()).toHaveLength(2);
    // The failed run has no id: the next one is not a retry of anything.
    expect(recorded()[1].retry_of).toBeNull();
    expect(screen.queryByTestId("run-records-error")).toBeNull();
  });

  it.each([
    {
      name: "waiting with the server down",
      next: { state: "waiting", waiting: 12, unreachable_since: "2026-12-16T10:32:05+08:00", last_error: "could not connect" },
      shown: "12 waiting, server unreachable since 2026-12-16 10:32",
    },
    { name: "sent again", next: { state: "up_to_date", waiting: 0, unreachable_since: null, last_error: null }, shown: "Central records: up to date" },
    { name: "off", next: { state: "off", waiting: 0, unreachable_since: null, last_error: null }, shown: null },
    {
      name: "login refused",
      next: { state: "waiting", cause: "login", waiting: 3, unreachable_since: null, last_error: "FATAL:  password authentication failed" },
      shown: "3 waiting: the server refused the login",
    },
    {
      name: "permission denied",
      next: { state: "waiting", cause: "permission", waiting: 1, unreachable_since: null, last_error: "ERROR: permission denied" },
      shown: "1 waiting: this account may not write the records (permission denied)",
    },
    {
      name: "a record refused, the rest sent",
      next: {
        state: "up_to_date",
        cause: null,
        waiting: 0,
        unreachable_since: null,
        last_error: null,
        rejected: 1,
        rejected_error: "ERROR: new row violates check constraint \"uid_short\" (SQLSTATE 23514)",
      },
      shown: "Central records: up to date",
      rejected: '1 record refused by the server: ERROR: new row violates check constraint "uid_short" (SQLSTATE 23514)',
    },
    {
      name: "the station store replaced",
      next: {
        state: "off",
        waiting: 0,
        unreachable_since: null,
        last_error: null,
        store: { state: "replaced", locked_since: null, lock_error: null, pending: 0, notices: [{ id: 1, at: "", message: "set aside" }] },
      },
      shown: null,
      store: "Station record store: set aside",
    },
  ] as { name: string; next: RecordsStatus; shown: string | null; rejected?: string; store?: string }[])(
    "the summary bar follows the records state: $name",
    async ({ next, shown, rejected, store }) => {
      recordsBackend();
      status = { state: "waiting", waiting: 1, unreachable_since: null, last_error: null };
      await open(1, ["--batch_num", "1"]);
      await lines(RESULT(1, "SUCCESS"), EXIT(0));
      await pass(100);
      expect(text("run-records-status")).toBe("1 waiting to be sent");
      act(() => fakeHost.fire("records_status", next));
      await pass();
      expect(text("run-records-status")).toBe(shown);
      expect(text("run-records-rejected")).toBe(rejected ?? null);
      expect(text("run-records-store")).toBe(store ?? null);
    },
  );
});
