import { Commands } from "../host/commands";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost } from "../host/fakeHost";
import logger from "../shell/logger";
import toast from "../shell/toast";
import { createBoardConfig, createDefaultSettings } from "./settings";
import type { RunContext } from "./runContext";
import { logWindowUrl, newBurnContext, startBurn } from "./startBurn";

function settings(patch = {}) {
  return { ...createDefaultSettings(), imgFiles: [{ path: "/img/k2" }], ...patch };
}

function start(s = settings(), readyTimeoutMs = 2000) {
  const starting: boolean[] = [];
  const done = startBurn({
    settings: s,
    usb3Supported: false,
    locale: "zh-CN",
    title: "烧录进度",
    setStarting: (on) => starting.push(on),
    readyTimeoutMs,
  }, newBurnContext(s.batchNum));
  return { done, starting };
}

/** Resolves run_quarn only when the test says so. */
function holdRun() {
  let finish!: (v: unknown) => void;
  fakeHost.commands.run_quarn = () => new Promise((r) => (finish = r));
  return () => finish("quarn started successfully");
}

let errors: unknown[][];
let warnings: unknown[][];

beforeEach(() => {
  fakeHost.commands.run_quarn = async () => "quarn started successfully";
  errors = [];
  warnings = [];
  vi.spyOn(logger, "error").mockImplementation((...v) => void errors.push(v));
  vi.spyOn(logger, "warning").mockImplementation((...v) => void warnings.push(v));
  vi.spyOn(logger, "info").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("startBurn", () => {
  it("refreshes and raises an open progress window before starting the tool", async () => {
    fakeHost.windows.add("burn_logs");
    const { done, starting } = start(settings({ batchNum: 2, boardConfigs: [createBoardConfig(0), createBoardConfig(1)] }));
    await done;
    expect(fakeHost.calls).toEqual([
      "exists burn_logs",
      "emit burn_logs refresh-status",
      "show burn_logs",
      "focus burn_logs",
      "emit burn_logs run-args",
      `invoke ${Commands.runQuarn}`,
    ]);
    expect(fakeHost.emitted[0].payload).toEqual({ batchNum: "2", locale: "zh-CN" });
    // The window learns the run's arguments for its report.
    const run = fakeHost.invoked[0].args.run as RunContext;
    expect(run).toMatchObject({ retry_of: null, started_by: "operator", boards: [{ board: 1 }, { board: 2 }] });
    expect(run.run_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(fakeHost.emitted[1].payload).toEqual({ args: fakeHost.invoked[0].args.args, run_id: run.run_id });
    expect(fakeHost.invoked[0].args.args).toEqual(expect.arrayContaining(["--batch_num", "2"]));
    expect(starting).toEqual([true, false]);
  });

  it("creates the window, listening first, and starts the tool only once it is ready", async () => {
    const finish = holdRun();
    const { done, starting } = start();
    await vi.waitFor(() => expect(fakeHost.created).toHaveLength(1));
    expect(fakeHost.calls.slice(0, 3)).toEqual([
      "exists burn_logs",
      "listen log-window-ready",
      "create burn_logs",
    ]);
    expect(fakeHost.created[0].options).toEqual({
      url: "/log-window?batch_num=1&locale=zh-CN",
      title: "烧录进度",
      width: 800,
      height: 600,
    });
    await new Promise((r) => setTimeout(r, 30));
    expect(fakeHost.calls).not.toContain(`invoke ${Commands.runQuarn}`);

    fakeHost.fire("log-window-ready", null);
    await vi.waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.runQuarn}`));
    expect(fakeHost.calls).toContain("unlisten log-window-ready");
    expect(starting).toEqual([true]);
    finish();
    await done;
    expect(starting).toEqual([true, false]);
    expect(warnings).toEqual([]);
  });

  it("starts anyway after the timeout and logs it", async () => {
    const { done } = start(settings(), 40);
    await done;
    expect(fakeHost.calls).toContain(`invoke ${Commands.runQuarn}`);
    expect(warnings).toHaveLength(1);
    expect(String(warnings[0][0])).toContain("40 ms");
  });

  it.each<[string, () => void, string[]]>([
    [
      "the window cannot be created",
      () => {
        fakeHost.createError = "window burn_logs exists";
      },
      ["exists burn_logs", "listen log-window-ready", "create burn_logs", "unlisten log-window-ready"],
    ],
    [
      "run_quarn fails",
      () => {
        fakeHost.windows.add("burn_logs");
        fakeHost.commands.run_quarn = async () => {
          throw new Error("Failed to spawn quarn process: not found");
        };
      },
      [
        "exists burn_logs",
        "emit burn_logs refresh-status",
        "show burn_logs",
        "focus burn_logs",
        "emit burn_logs run-args",
        `invoke ${Commands.runQuarn}`,
      ],
    ],
  ])("when %s: logged as 刷机失败 and the flag is cleared", async (_n, arrange, calls) => {
    arrange();
    const { done, starting } = start();
    await done;
    expect(fakeHost.calls).toEqual(calls);
    expect(errors).toHaveLength(1);
    expect(errors[0][0]).toBe("刷机失败:");
    expect(starting).toEqual([true, false]);
  });

  it("a run refused because its records cannot be written is shown, not only logged", async () => {
    fakeHost.windows.add("burn_logs");
    const refusal = "The run was not started: its records cannot be written (disk I/O error)";
    fakeHost.commands.run_quarn = async () => {
      throw new Error(refusal);
    };
    const shown = vi.spyOn(toast, "error");
    await start().done;
    expect(shown).toHaveBeenCalledWith(refusal, 10000);
    expect(errors).toHaveLength(1);
  });

  it("duplicate ports show the notification and touch no window and no tool", async () => {
    const boards = [createBoardConfig(0), createBoardConfig(1)];
    boards[0].serial.port = "COM5";
    boards[1].serial.port = "COM5";
    const { done, starting } = start(settings({ linkType: "serial", batchNum: 2, boardConfigs: boards }));
    await done;
    expect(fakeHost.calls).toEqual([]);
    await vi.waitFor(() => expect(document.body.textContent).toContain("串口配置重复: COM5"), { timeout: 4000 });
    expect(errors[0][0]).toBe("刷机失败:");
    expect(starting).toEqual([true, false]);
  });

  it("sends the logger's level with -V", async () => {
    fakeHost.windows.add("burn_logs");
    logger.setLevel("debug");
    try {
      await start().done;
    } finally {
      logger.setLevel("info");
    }
    expect((fakeHost.invoked[0].args.args as string[]).slice(0, 2)).toEqual(["-V", "debug"]);
  });
});

describe("logWindowUrl", () => {
  it("encodes both values", () => {
    expect(logWindowUrl(2, "zh-CN")).toBe("/log-window?batch_num=2&locale=zh-CN");
    expect(logWindowUrl(1, "a&b=c")).toBe("/log-window?batch_num=1&locale=a%26b%3Dc");
  });
});
