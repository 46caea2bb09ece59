import { Commands } from "../host/commands";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import LogsPage from "./LogsPage";

// jsdom has no layout: give the log area a height and each row one line,
// so the virtual list draws rows.
const saved = {
  client: Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight"),
  offset: Object.getOwnPropertyDescriptor(HTMLElement.prototype, "offsetHeight"),
};
beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, "clientHeight", {
    configurable: true,
    get() {
      return this.classList.contains("logs-area") ? 600 : 0;
    },
  });
  Object.defineProperty(HTMLElement.prototype, "offsetHeight", {
    configurable: true,
    get() {
      return this.classList.contains("logs-entry") ? 21 : 0;
    },
  });
});
afterAll(() => {
  for (const [name, d] of [
    ["clientHeight", saved.client],
    ["offsetHeight", saved.offset],
  ] as const) {
    if (d) Object.defineProperty(HTMLElement.prototype, name, d);
    else delete (HTMLElement.prototype as unknown as Record<string, unknown>)[name];
  }
});

const errors = vi.spyOn(logger, "error");
const infos = vi.spyOn(logger, "info");

const READY = { target: "main", event: "log-window-ready", payload: null };

async function open(query: string) {
  window.history.pushState({}, "", `/log-window${query}`);
  render(<LogsPage />);
  await waitFor(() => expect(fakeHost.emitted).toContainEqual(READY));
}

async function push(...lines: string[]) {
  act(() => lines.forEach((l) => fakeHost.fire("burn_logs", l)));
  // Lines are applied on the next frame.
  await waitFor(() =>
    expect(Number(document.querySelector(".logs-area")!.getAttribute("data-total"))).toBeGreaterThanOrEqual(
      lines.length,
    ),
  );
}

const boardText = (id: number) => ({
  name: screen.getByTestId(`board-${id}`).querySelector(".logs-board-name")!.textContent,
  bar: screen.getByTestId(`board-${id}`).querySelector(".ant-progress-text")!.textContent,
  status: screen.getByTestId(`board-${id}-status`).textContent,
  state: screen.getByTestId(`board-${id}`).getAttribute("data-status"),
});
const shownMessages = () =>
  [...document.querySelectorAll(".logs-entry")].map((e) => [e.textContent, e.getAttribute("data-type")]);

describe("LogsPage", () => {
  beforeEach(async () => {
    fakeHost.runIn("burn_logs");
    fakeHost.answer(Commands.stopQuarn);
    fakeHost.answer(Commands.openLogDirectory);
    errors.mockClear().mockImplementation(() => {});
    infos.mockClear().mockImplementation(() => {});
    await act(() => i18n.changeLanguage("zh-CN"));
  });

  it("shows the boards of batch_num in the locale of the address, then reports ready", async () => {
    await open("?batch_num=2&locale=en");
    expect(boardText(1)).toEqual({ name: "Board 1", bar: "0%", status: "Running", state: "running" });
    expect(boardText(2).name).toBe("Board 2");
    expect(screen.queryByTestId("board-3")).toBeNull();
    expect(screen.getByPlaceholderText("Search logs")).toBeInTheDocument();
    expect(screen.getByText("Clear Logs")).toBeInTheDocument();
    expect(screen.getByText("Open log directory")).toBeInTheDocument();
    expect(screen.getByText("Stop")).toBeInTheDocument();
    // Ready only after both listeners are in place.
    const ready = fakeHost.calls.indexOf("emit main log-window-ready");
    expect(fakeHost.calls.indexOf("listen burn_logs")).toBeLessThan(ready);
    expect(fakeHost.calls.indexOf("listen refresh-status")).toBeLessThan(ready);
    expect(infos).toHaveBeenCalledWith("Batch number:", 2);
  });

  it.each([
    ["", 0, "en"],
    ["?batch_num=0&locale=zh-CN", 0, "zh-CN"],
    ["?batch_num=abc&locale=en", NaN, "en"],
  ])("address %j shows no boards and logs the error", async (query, n, lng) => {
    await open(query);
    expect(document.querySelectorAll(".logs-board")).toHaveLength(0);
    expect(errors).toHaveBeenCalledWith("Invalid batch quantity:", n);
    expect(i18n.language).toBe(lng);
    // Lines are still logged.
    await push("[INFO] still here");
    await waitFor(() => expect(shownMessages()).toEqual([["[INFO] still here", "info"]]));
  });

  it("moves bars and results from the lines and logs every line with its type", async () => {
    await open("?batch_num=2&locale=en");
    await push(
      "Board 2 burn progress 45.6%",
      "[WARNING] slow link",
      "[Burn thread-1][12:00:01] [INFO] task.py:88 Board-1 [UID: 0a1b] [Storage: emmc] Status: SUCCESS",
      "[Burn thread-2][12:00:02] [ERROR] Board-2 Status: FAILED",
      "[PROGRESS] Board 1 burn progress 100%",
    );
    expect(boardText(1)).toMatchObject({ bar: "100%", status: "Success", state: "success" });
    expect(boardText(2)).toMatchObject({ bar: "46%", status: "Failed", state: "failed" });
    expect(screen.getByTestId("board-1").querySelector(".ant-progress-status-success")).not.toBeNull();
    expect(screen.getByTestId("board-2").querySelector(".ant-progress-status-exception")).not.toBeNull();
    expect(screen.getByTestId("board-2-status")).toHaveStyle({ color: "#c53030", background: "#fed7d7" });
    expect(shownMessages().map(([, type]) => type)).toEqual(["info", "warning", "status", "error", "progress"]);
  });

  it("filters by search without regard to case and clears only the log", async () => {
    await open("?batch_num=1&locale=en");
    await push("[ERROR] disk", "all fine", "an error occurred", "Board 1 burn progress 30%");
    fireEvent.change(screen.getByPlaceholderText("Search logs"), { target: { value: "error" } });
    await waitFor(() =>
      expect(shownMessages().map(([m]) => m)).toEqual(["[ERROR] disk", "an error occurred"]),
    );
    // A line arriving while searching is filtered too.
    await push("ERROR again", "nothing");
    await waitFor(() => expect(shownMessages()).toHaveLength(3));
    fireEvent.change(screen.getByPlaceholderText("Search logs"), { target: { value: "" } });
    await waitFor(() => expect(shownMessages()).toHaveLength(6));

    fireEvent.click(screen.getByText("Clear Logs"));
    await waitFor(() => expect(shownMessages()).toHaveLength(0));
    expect(boardText(1).bar).toBe("30%");
  });

  it("refresh-status re-initialises the boards and follows the locale", async () => {
    await open("?batch_num=3&locale=en");
    await push("Board 3 burn progress 50%", "kept line");
    act(() => fakeHost.fire("refresh-status", { batchNum: "1", locale: "zh-CN" }));
    await waitFor(() => expect(screen.queryByTestId("board-3")).toBeNull());
    expect(boardText(1)).toMatchObject({ name: "板卡 1", bar: "0%", status: "运行中" });
    expect(shownMessages()).toHaveLength(2);

    act(() => fakeHost.fire("refresh-status", { batchNum: "x", locale: "en" }));
    await waitFor(() => expect(boardText(1).name).toBe("Board 1"));
    await waitFor(() =>
      expect(errors).toHaveBeenCalledWith("initBoards: batchNum must be a positive integer"),
    );
    expect(document.querySelectorAll(".logs-board")).toHaveLength(1);

    act(() => fakeHost.fire("refresh-status", { batchNum: "2", locale: "" }));
    await waitFor(() => expect(document.querySelectorAll(".logs-board")).toHaveLength(2));
    expect(i18n.language).toBe("en");
  });

  it.each([
    ["Stop", Commands.stopQuarn, "Stop failed:"],
    ["Open log directory", Commands.openLogDirectory, "Open Log Directory failed:"],
  ])("%s invokes %s and logs its answer or failure", async (button, cmd, failure) => {
    await open("?batch_num=1&locale=en");
    fakeHost.answer(cmd, () => "answer text");
    fireEvent.click(screen.getByText(button));
    await waitFor(() => expect(infos).toHaveBeenCalledWith("answer text"));
    expect(fakeHost.invoked.at(-1)).toEqual({ cmd, args: {} });
    fakeHost.answer(cmd, () => {
      throw new Error("denied");
    });
    fireEvent.click(screen.getByText(button));
    await waitFor(() => expect(errors).toHaveBeenCalledWith(failure, new Error("denied")));
  });

  it.each([
    ["answers", () => Promise.resolve("quarn.exe was forcefully stopped: done")],
    ["fails", () => Promise.reject(new Error("Failed to stop process: none"))],
  ])("a close request stops the tool first, then closes when stop %s", async (_, stop) => {
    await open("?batch_num=1&locale=en");
    await waitFor(() => expect(fakeHost.listening).toContain("window:close-requested"));
    let finish!: () => void;
    fakeHost.answer(Commands.stopQuarn, () => new Promise((resolve, reject) => (finish = () => stop().then(resolve, reject))));
    act(() => fakeHost.requestClose());
    await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.stopQuarn}`));
    // Still waiting for the stop: the window stays open.
    expect(fakeHost.windows).toContain("burn_logs");
    // A second request while stopping does not stop twice.
    act(() => fakeHost.requestClose());
    finish();
    await waitFor(() => expect(fakeHost.windows).not.toContain("burn_logs"));
    const calls = fakeHost.calls.filter((c) => c.endsWith(Commands.stopQuarn) || c.startsWith("close"));
    expect(calls).toEqual([`invoke ${Commands.stopQuarn}`, "close burn_logs"]);
  });
});
