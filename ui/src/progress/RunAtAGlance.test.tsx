// The progress window's run at a glance and its results, on the real page with the test
// host and fake timers: elapsed times, the summary, the watchdog, the notification, the
// burn report, the retry request and "Save log".

import { Commands } from "../host/commands";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import LogsPage from "./LogsPage";

const RESULT = (n: number, word: string, uid = `u${n}`) =>
  `[Burn thread-${n}][12:00:01] [INFO] flash.py:88 Board-${n} [UID: ${uid}] [Storage: emmc] Status: ${word}\n`;
const EXIT = (code: number) => `Process terminated, exit code: ${code}`;

/** Moves the fake clock and lets the page take in what is due (promises, frames, ticks). */
async function pass(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function open(query: string) {
  window.history.pushState({}, "", `/log-window${query}`);
  render(<LogsPage />);
  await pass();
  await pass();
  expect(fakeHost.emitted.map((e) => e.event)).toContain("log-window-ready");
}

/** Lines as the backend sends them; the page applies them on its next frame. */
async function lines(...sent: string[]) {
  act(() => sent.forEach((l) => fakeHost.fire("burn_logs", l)));
  await pass(100);
}

async function refresh(payload: Record<string, unknown>) {
  act(() => fakeHost.fire("refresh-status", payload));
  await pass(100);
}

const text = (id: string) => screen.queryByTestId(id)?.textContent ?? null;
const elapsed = (n: number) => Array.from({ length: n }, (_, i) => text(`board-${i + 1}-elapsed`));
const marks = (n: number) => Array.from({ length: n }, (_, i) => text(`board-${i + 1}-watchdog`));

describe("the progress window at a glance", () => {
  let focused = true;
  beforeEach(async () => {
    vi.useFakeTimers({
      toFake: [
        "setTimeout",
        "clearTimeout",
        "setInterval",
        "clearInterval",
        "requestAnimationFrame",
        "cancelAnimationFrame",
        "performance",
        "Date",
      ],
    });
    fakeHost.runIn("burn_logs");
    fakeHost.answer(Commands.stopQuarn);
    fakeHost.answer(Commands.writeBurnReport, () => "/work/logs/burn-20250301-140509.csv");
    fakeHost.answer(Commands.saveTextFile, () => null);
    vi.spyOn(logger, "info").mockImplementation(() => {});
    vi.spyOn(logger, "error").mockImplementation(() => {});
    focused = true;
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    window.localStorage.clear();
    await act(() => i18n.changeLanguage("en"));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("ticks each board's time once a second and freezes it at its result and at the exit line", async () => {
    await open("?batch_num=3&locale=en");
    expect(elapsed(3)).toEqual(["0:00", "0:00", "0:00"]);
    await pass(2000);
    expect(elapsed(3)).toEqual(["0:02", "0:02", "0:02"]);
    await pass(1000);
    await lines(RESULT(2, "FAILED"));
    await pass(62_000);
    expect(elapsed(3)).toEqual(["1:05", "0:03", "1:05"]);
    await lines(RESULT(1, "SUCCESS"), EXIT(1));
    await pass(5000);
    expect(elapsed(3)).toEqual(["1:05", "0:03", "1:05"]);

    const bar = screen.getByTestId("run-summary");
    expect(text("run-summary-text")).toBe("Finished: 1 succeeded, 1 failed, 1 not finished · 1:05 · exit code 1");
    expect(bar.getAttribute("data-outcome")).toBe("failure");
    // Between the boards and the search row.
    expect(bar.previousElementSibling?.className).toBe("logs-boards");
    expect(bar.nextElementSibling?.className).toBe("logs-controls");

    // A new start takes it away and restarts every clock.
    await refresh({ batchNum: "2", locale: "zh-CN" });
    expect(screen.queryByTestId("run-summary")).toBeNull();
    expect(elapsed(2)).toEqual(["0:00", "0:00"]);
    await pass(3000);
    expect(elapsed(2)).toEqual(["0:03", "0:03"]);
    await lines(RESULT(1, "SUCCESS"), RESULT(2, "SUCCESS"), EXIT(0));
    expect(text("run-summary-text")).toBe("已完成：成功 2，失败 0 · 0:03");
    expect(screen.getByTestId("run-summary").getAttribute("data-outcome")).toBe("success");

    // Clear Logs takes the summary away, the boards stay.
    fireEvent.click(screen.getByTestId("clear-logs"));
    await pass(100);
    expect(screen.queryByTestId("run-summary")).toBeNull();
    expect(elapsed(2)).toEqual(["0:03", "0:03"]);
  });

  it("marks a quiet board and a silent tool at the stored watchdog time, and clears them on output", async () => {
    window.localStorage.setItem("progressWatchdog", "10");
    await open("?batch_num=2&locale=en");
    await pass(9000);
    expect(marks(2)).toEqual([null, null]);
    expect(screen.queryByTestId("tool-silent")).toBeNull();
    await pass(1000);
    expect(marks(2)).toEqual([
      expect.stringContaining("No progress for 10 s"),
      expect.stringContaining("No progress for 10 s"),
    ]);
    expect(text("tool-silent")).toContain("The tool has printed nothing for 10 s");

    await lines("Board 1 burn progress 5%\r");
    await pass(1000);
    expect(marks(2)[0]).toBeNull();
    expect(marks(2)[1]).toContain("No progress for 10 s");
    expect(screen.queryByTestId("tool-silent")).toBeNull();

    // Nothing ends by itself; Stop next to the bar asks the backend.
    await pass(10_000);
    fireEvent.click(screen.getByTestId("tool-silent-stop"));
    await pass();
    expect(fakeHost.invokedWith(Commands.stopQuarn)).toHaveLength(1);
    // A result clears the mark for good.
    await lines(RESULT(2, "FAILED"));
    await pass(60_000);
    expect(marks(2)[1]).toBeNull();

    // Off, from the next start on.
    window.localStorage.setItem("progressWatchdog", "0");
    await refresh({ batchNum: "1", locale: "en" });
    await pass(3600_000);
    expect(marks(1)).toEqual([null]);
    expect(screen.queryByTestId("tool-silent")).toBeNull();
  });

  it.each([
    [false, [{ title: "Burning Progress", body: "Finished: 1 succeeded, 0 failed · 0:02" }]],
    [true, []],
  ])("with the focus %s, the end of a run shows %j", async (hasFocus, shown) => {
    focused = hasFocus;
    await open("?batch_num=1&locale=en");
    await pass(2000);
    await lines(RESULT(1, "SUCCESS"), EXIT(0));
    await pass(5000);
    await lines("[WARNING][System] quarn.exe terminated successfully");
    expect(fakeHost.notifications).toEqual(shown);
  });

  it("writes a report of the run's boards once, with the ports of the run's arguments, and names it", async () => {
    await open("?batch_num=2&locale=en");
    act(() => fakeHost.fire("run-args", { args: ["-l", "serial", "--batch_num", "2", "--baudrate", "1,1", "--serial", "COM5,COM7"] }));
    await pass(1500);
    await lines(RESULT(1, "SUCCESS", "0a,\"1b"), EXIT(-1));
    await pass(1000);
    const calls = fakeHost.invokedWith(Commands.writeBurnReport);
    expect(calls).toHaveLength(1);
    const rows = calls[0].rows as Record<string, unknown>[];
    expect(rows.map((r) => [r.board, r.port, r.board_ip, r.uid, r.storage, r.result, r.seconds])).toEqual([
      [1, "COM5", "", "0a,\"1b", "emmc", "success", "1.5"],
      [2, "COM7", "", "", "", "unfinished", ""],
    ]);
    expect(text("run-report")).toBe("Report: /work/logs/burn-20250301-140509.csv");
    expect(text("run-summary-text")).toBe("Finished: 1 succeeded, 0 failed, 1 not finished · 0:01 · exit code -1");
  });

  it("says why a report was not written, and names a report in the log when the summary was cleared", async () => {
    fakeHost.answer(Commands.writeBurnReport, () => {
      throw new Error("create log directory failed: Not a directory");
    });
    await open("?batch_num=1&locale=en");
    await lines(EXIT(0));
    await pass();
    expect(text("run-report")).toBe("The burn report was not written: create log directory failed: Not a directory");

    let answer!: (path: string) => void;
    fakeHost.answer(Commands.writeBurnReport, () => new Promise<string>((resolve) => (answer = resolve)));
    await refresh({ batchNum: "1", locale: "en" });
    await lines(EXIT(0));
    fireEvent.click(screen.getByTestId("clear-logs"));
    await pass(100);
    await act(async () => answer("/w/logs/burn-1.csv"));
    await pass(100);
    // Saved logs hold every entry: read them back through "Save log".
    fakeHost.dialogAnswer = async () => "/w/log.txt";
    fireEvent.click(screen.getByTestId("save-log"));
    await pass();
    expect(fakeHost.invokedWith(Commands.saveTextFile)[0].text).toBe("Report: /w/logs/burn-1.csv\n");
  });

  it("asks the main window to retry the failed and unfinished rows, then restarts only them", async () => {
    await open("?batch_num=4&locale=en");
    await pass(1000);
    await lines(RESULT(1, "SUCCESS"), RESULT(2, "FAILED"), "Board 3 burn progress 40%\r");
    expect(screen.queryByTestId("retry-failed")).toBeNull();
    await pass(1000);
    await lines(RESULT(3, "SUCCESS"), EXIT(1));
    expect(text("retry-failed")).toBe("Retry failed boards (2)");
    expect(screen.getByTestId("retry-help")).toBeInTheDocument();
    // Before "Open log directory".
    expect(screen.getByTestId("retry-failed").compareDocumentPosition(screen.getByTestId("open-log-dir"))).toBe(
      Node.DOCUMENT_POSITION_FOLLOWING,
    );

    fireEvent.click(screen.getByTestId("retry-failed"));
    await pass();
    expect(fakeHost.emitted.filter((e) => e.event === "retry-failed-boards")).toEqual([
      { target: "main", event: "retry-failed-boards", payload: { boards: [2, 4] } },
    ]);
    expect(screen.queryByTestId("retry-failed")).toBeNull();

    await pass(5000);
    await refresh({ batchNum: "2", locale: "en", retry: [2, 4] });
    expect(["1", "2", "3", "4"].map((n) => screen.getByTestId(`board-${n}`).getAttribute("data-status"))).toEqual([
      "success",
      "running",
      "success",
      "running",
    ]);
    expect(elapsed(4)).toEqual(["0:01", "0:00", "0:02", "0:00"]);
    // The tool's boards 1 and 2 are rows 2 and 4.
    await lines("Board 2 burn progress 50%\n", RESULT(1, "SUCCESS"));
    expect(screen.getByTestId("board-4-bar").textContent).toContain("50%");
    expect(screen.getByTestId("board-2").getAttribute("data-status")).toBe("success");
    expect(screen.getByTestId("board-1").getAttribute("data-status")).toBe("success");
    await lines(RESULT(2, "SUCCESS"), EXIT(0));
    expect(text("run-summary-text")).toBe("Finished: 4 succeeded, 0 failed · 0:00");
    expect(screen.queryByTestId("retry-failed")).toBeNull();
    // The retry's report holds the retried rows only.
    const reports = fakeHost.invokedWith(Commands.writeBurnReport);
    expect((reports[1].rows as { board: number }[]).map((r) => r.board)).toEqual([2, 4]);

    fakeHost.dialogAnswer = async () => "/w/log.txt";
    fireEvent.click(screen.getByTestId("save-log"));
    await pass();
    const saved = String(fakeHost.invokedWith(Commands.saveTextFile)[0].text).split("\n");
    expect(saved[saved.indexOf(EXIT(1)) + 1]).toBe("— retry of boards 2, 4 —");
  });

  it("saves every entry, also those a search hides, after asking where", async () => {
    await open("?batch_num=1&locale=en");
    await lines("[INFO] a\r\n", "Board 1 burn progress 5%\r", "中文\n", EXIT(0));
    fireEvent.change(screen.getByPlaceholderText("Search logs"), { target: { value: "nothing matches" } });
    await pass(100);

    fakeHost.dialogAnswer = async () => null;
    fireEvent.click(screen.getByTestId("save-log"));
    await pass();
    expect(fakeHost.invokedWith(Commands.saveTextFile)).toEqual([]);
    expect(fakeHost.saveDialogs[0]).toEqual({
      suggestedName: expect.stringMatching(/^quarn-log-\d{8}-\d{6}\.txt$/),
      filters: [{ name: "Text files", extensions: ["txt"] }],
    });

    fakeHost.dialogAnswer = async () => "/w/saved.txt";
    fireEvent.click(screen.getByTestId("save-log"));
    await pass();
    expect(fakeHost.invokedWith(Commands.saveTextFile)).toEqual([
      { path: "/w/saved.txt", text: `[INFO] a\nBoard 1 burn progress 5%\n中文\n${EXIT(0)}\n` },
    ]);

    fakeHost.answer(Commands.saveTextFile, () => {
      throw new Error("save text file failed: Is a directory");
    });
    fireEvent.click(screen.getByTestId("save-log"));
    await pass();
    expect(document.querySelector(".ant-notification-notice")?.textContent).toContain(
      "Failed to save the log: save text file failed: Is a directory",
    );
  });
});
