// A retry of failed boards goes through the start path of "Start Burn": the last run's
// arguments restricted to the rows asked for, the progress window refreshed for those
// rows, then the tool; "Start Burn" waits meanwhile.

import { Commands } from "../host/commands";
import { act, render } from "@testing-library/react";
import { fakeHost } from "../host/fakeHost";
import logger from "../shell/logger";
import { isRetrying, rememberRun } from "./retry";
import { createBoardConfig, createDefaultSettings } from "./settings";
import type { RunContext } from "./runContext";
import { newBurnContext, retryFailedBoards, startBurn } from "./startBurn";
import { useRetryRequests } from "./useRetryRequests";

const PORTS = ["COM3", "COM5", "COM7", "COM9"];

function serialSettings() {
  const boards = PORTS.map((port, i) => {
    const b = createBoardConfig(i);
    b.serial.port = port;
    return b;
  });
  return {
    ...createDefaultSettings(),
    imgFiles: [{ path: "/img/k2" }],
    linkType: "serial",
    batchNum: 4,
    boardConfigs: boards,
  };
}

let firstContext: RunContext;

async function firstRun() {
  await startBurn({
    settings: serialSettings(),
    usb3Supported: false,
    locale: "en",
    title: "Burning Progress",
    setStarting: () => {},
  }, newBurnContext(4));
  const args = fakeHost.invoked[0].args.args as string[];
  firstContext = fakeHost.invoked[0].args.run as RunContext;
  fakeHost.calls = [];
  fakeHost.emitted = [];
  fakeHost.invoked = [];
  return args;
}

const valueOf = (args: string[], flag: string) => args[args.indexOf(flag) + 1];

let errors: unknown[][];
beforeEach(() => {
  fakeHost.windows.add("burn_logs");
  fakeHost.commands.run_quarn = async () => "quarn started successfully";
  errors = [];
  vi.spyOn(logger, "error").mockImplementation((...v) => void errors.push(v));
  vi.spyOn(logger, "info").mockImplementation(() => {});
  vi.spyOn(logger, "warning").mockImplementation(() => {});
  rememberRun({ args: [], rows: [] });
});
afterEach(() => vi.restoreAllMocks());

describe("retryFailedBoards", () => {
  it("runs the last run's arguments for the rows asked for, the window told which rows they are", async () => {
    const first = await firstRun();
    await retryFailedBoards({ rows: [4, 2], locale: "zh-CN", title: "烧录进度" });
    expect(fakeHost.calls).toEqual([
      "exists burn_logs",
      "emit burn_logs refresh-status",
      "show burn_logs",
      "focus burn_logs",
      "emit burn_logs run-args",
      `invoke ${Commands.runQuarn}`,
    ]);
    expect(fakeHost.emitted[0].payload).toEqual({ batchNum: "2", locale: "zh-CN", retry: [2, 4] });
    const retry = fakeHost.invoked[0].args.args as string[];
    expect(valueOf(retry, "--batch_num")).toBe("2");
    expect(valueOf(retry, "--serial")).toBe("COM5,COM9");
    expect(retry.length).toBe(first.length);
    // The retry is a run of its own that names the run it retries, with the retried rows in
    // the tool's order; the window learns its id, for its records.
    const context = fakeHost.invoked[0].args.run as RunContext;
    expect(context.retry_of).toBe(firstContext.run_id);
    expect(context.run_id).not.toBe(firstContext.run_id);
    expect(context.boards.map((b) => b.board)).toEqual([2, 4]);
    expect(fakeHost.emitted[1].payload).toEqual({ args: retry, run_id: context.run_id });

    // Row 4 fails again: it is the retry's board 2, so its port alone is sent.
    fakeHost.invoked = [];
    await retryFailedBoards({ rows: [4], locale: "en", title: "Burning Progress" });
    expect(valueOf(fakeHost.invoked[0].args.args as string[], "--serial")).toBe("COM9");
    expect(fakeHost.emitted.at(-2)!.payload).toEqual({ batchNum: "1", locale: "en", retry: [4] });
    expect(errors).toEqual([]);
  });

  it.each([
    ["a row the last run did not have", [5], "boards not in the last run: 5"],
    ["no rows", [], "no boards to restrict to"],
  ])("refuses %s: logged, nothing started", async (_name, rows, message) => {
    await firstRun();
    await retryFailedBoards({ rows, locale: "en", title: "Burning Progress" });
    expect(fakeHost.calls).toEqual([]);
    expect(errors).toHaveLength(1);
    expect(errors[0][0]).toBe("刷机失败:");
    expect(String(errors[0][1])).toContain(message);
    expect(isRetrying()).toBe(false);
  });

  it("ignores a second request while a retry runs", async () => {
    await firstRun();
    let finish!: () => void;
    fakeHost.commands.run_quarn = () => new Promise<string>((r) => (finish = () => r("ok")));
    const running = retryFailedBoards({ rows: [2], locale: "en", title: "t" });
    await vi.waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.runQuarn}`));
    expect(isRetrying()).toBe(true);
    await retryFailedBoards({ rows: [2], locale: "en", title: "t" });
    expect(fakeHost.invokedWith(Commands.runQuarn)).toHaveLength(1);
    finish();
    await running;
    expect(isRetrying()).toBe(false);
  });
});

describe("useRetryRequests", () => {
  function Listener() {
    useRetryRequests();
    return null;
  }

  it("starts a retry when the progress window asks, and stops listening when it goes", async () => {
    await firstRun();
    const view = render(<Listener />);
    await vi.waitFor(() => expect(fakeHost.listening.has("retry-failed-boards")).toBe(true));
    act(() => fakeHost.fire("retry-failed-boards", { boards: [2, 3] }));
    await vi.waitFor(() => expect(fakeHost.invokedWith(Commands.runQuarn)).toHaveLength(1));
    expect(valueOf(fakeHost.invoked[0].args.args as string[], "--serial")).toBe("COM5,COM7");
    view.unmount();
    await vi.waitFor(() => expect(fakeHost.listening.has("retry-failed-boards")).toBe(false));
  });
});
