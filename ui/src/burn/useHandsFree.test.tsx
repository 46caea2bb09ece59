// Hands-free mode on the page, against the fake host: the backend's port reports and
// address answers drive the slots, the count-down starts the run once, a click cancels,
// a flashed board must be removed first, and a link it cannot follow asks nothing.
import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { Commands, Events } from "../host/commands";
import { fakeHost } from "../host/fakeHost";
import { createBoardConfig } from "./settings";
import { boardResults, slotKeys, useHandsFree, type HandsFreeOptions } from "./useHandsFree";

const SETTLE = 300;

function boards(ports: string[]) {
  return ports.map((port, i) => {
    const b = createBoardConfig(i);
    b.serial.port = port;
    return b;
  });
}

const resultLine = (board: number, status: "SUCCESS" | "FAILED") =>
  `[Burn thread-${board}][10:00:0${board}] [INFO] Board-${board} [UID: 0000000${board}] Status: ${status}`;

/** The hook with a start that counts its calls and ends when the test says. */
function renderHandsFree(given: Partial<HandsFreeOptions> = {}) {
  const runs: { end(): void }[] = [];
  const options: HandsFreeOptions = {
    enabled: true,
    settleMs: SETTLE,
    linkType: "serial",
    boards: boards(["COM3", "COM4"]),
    busy: false,
    start: () => new Promise<void>((resolve) => runs.push({ end: resolve })),
    ...given,
  };
  const view = renderHook((props: HandsFreeOptions) => useHandsFree(props), { initialProps: options });
  return { ...view, runs, options };
}

const plug = (ports: string[]) => act(() => fakeHost.fire(Events.serialPorts, ports));
const sleep = (ms: number) => act(() => new Promise((r) => setTimeout(r, ms)));

beforeEach(() => {
  fakeHost.answer(Commands.watchSerialPorts, () => null);
  fakeHost.answer(Commands.stopWatchingSerialPorts, () => null);
});

describe("hands-free mode on the page", () => {
  it("starts once every port has settled, follows the run's results, and never flashes a board left in", async () => {
    const { result, runs } = renderHandsFree();
    await waitFor(() => expect(fakeHost.invokedWith(Commands.watchSerialPorts)).toHaveLength(1));
    expect(result.current.slots).toEqual(["empty", "empty"]);

    plug(["COM3", "COM4", "COM9"]);
    expect(result.current.slots).toEqual(["ready", "ready"]);
    expect(result.current.countdownMs).toBeGreaterThan(0);
    await waitFor(() => expect(runs).toHaveLength(1));
    await waitFor(() => expect(result.current.slots).toEqual(["flashing", "flashing"]));
    expect(result.current.countdownMs).toBeNull();

    act(() => fakeHost.fire(Events.burnLogs, `${resultLine(1, "SUCCESS")}\n${resultLine(2, "FAILED")}`));
    expect(result.current.slots).toEqual(["done", "failed"]);
    await act(async () => runs[0].end());
    expect(result.current.slots).toEqual(["done", "failed"]);

    await sleep(SETTLE * 2);
    expect(runs).toHaveLength(1);
    plug(["COM3"]); // the second board pulled and put back: the first is still in
    plug(["COM3", "COM4"]);
    expect(result.current.slots).toEqual(["done", "ready"]);
    await sleep(SETTLE * 2);
    expect(runs).toHaveLength(1);

    plug(["COM4"]);
    plug(["COM3", "COM4"]);
    await waitFor(() => expect(runs).toHaveLength(2));
  });

  it("editing one row after a run keeps the other slot's board from being flashed again", async () => {
    const { result, runs, rerender, options } = renderHandsFree();
    await waitFor(() => expect(fakeHost.listening.has(Events.serialPorts)).toBe(true));
    plug(["COM3", "COM4", "COM5"]);
    await waitFor(() => expect(runs).toHaveLength(1));
    await act(async () => runs[0].end());
    expect(result.current.slots).toEqual(["failed", "failed"]);
    rerender({ ...options, boards: boards(["COM3", "COM5"]) });
    expect(result.current.slots).toEqual(["failed", "ready"]);
    await sleep(SETTLE * 2);
    expect(runs).toHaveLength(1);
  });

  it("a port that flickers restarts the count-down", async () => {
    const { result, runs } = renderHandsFree({ settleMs: 600 });
    await waitFor(() => expect(fakeHost.listening.has(Events.serialPorts)).toBe(true));
    plug(["COM3", "COM4"]);
    await sleep(400);
    plug(["COM3"]);
    expect(result.current.countdownMs).toBeNull();
    plug(["COM3", "COM4"]);
    await sleep(400);
    expect(runs).toHaveLength(0); // 800 ms since the first plug, 400 since the flicker
    expect(result.current.countdownMs).toBeGreaterThan(0);
    await waitFor(() => expect(runs).toHaveLength(1));
  });

  it("any click cancels the count-down until a board is put in again", async () => {
    const { result, runs } = renderHandsFree();
    await waitFor(() => expect(fakeHost.listening.has(Events.serialPorts)).toBe(true));
    plug(["COM3", "COM4"]);
    act(() => {
      document.body.dispatchEvent(new Event("pointerdown", { bubbles: true }));
    });
    expect(result.current.held).toBe(true);
    expect(result.current.countdownMs).toBeNull();
    await sleep(SETTLE * 2);
    expect(runs).toHaveLength(0);
    plug(["COM3"]);
    plug(["COM3", "COM4"]);
    expect(result.current.held).toBe(false);
    await waitFor(() => expect(runs).toHaveLength(1));
  });

  it("waits while the page cannot start, and an operator's start is followed too", async () => {
    const { result, runs, rerender, options } = renderHandsFree({ busy: true });
    await waitFor(() => expect(fakeHost.listening.has(Events.serialPorts)).toBe(true));
    plug(["COM3", "COM4"]);
    await sleep(SETTLE * 2);
    expect(runs).toHaveLength(0);
    expect(result.current.countdownMs).toBeNull();

    let endManual!: () => void;
    const manual = result.current.follow(() => new Promise<void>((r) => (endManual = r)));
    await waitFor(() => expect(result.current.slots).toEqual(["flashing", "flashing"]));
    rerender({ ...options, busy: false });
    await act(async () => {
      endManual();
      await manual;
    });
    expect(result.current.slots).toEqual(["failed", "failed"]); // no result line: must be removed too
    await sleep(SETTLE * 2);
    expect(runs).toHaveLength(0);
  });

  it("Ethernet boards: the addresses that answer, asked once a second", async () => {
    const asked: unknown[] = [];
    let answering: string[] = [];
    fakeHost.answer(Commands.probeBoardAddresses, (args) => {
      asked.push(args.addresses);
      return { answering, refused: {} };
    });
    const two = boards(["", ""]);
    const { result, runs } = renderHandsFree({ linkType: "ethernet", boards: two, settleMs: 200 });
    await waitFor(() => expect(asked).toHaveLength(1));
    expect(asked[0]).toEqual(["192.168.1.10", "192.168.1.11"]);
    answering = ["192.168.1.10", "192.168.1.11"];
    await waitFor(() => expect(result.current.slots).toEqual(["ready", "ready"]), { timeout: 3000 });
    await waitFor(() => expect(runs).toHaveLength(1));
    expect(asked.length).toBeLessThanOrEqual(3);
    expect(fakeHost.invokedWith(Commands.watchSerialPorts)).toHaveLength(0);
  });

  it("turned off, or on a USB download link: asks the backend nothing; turned off stops the watch", async () => {
    const usb = renderHandsFree({ linkType: "usb" });
    expect(usb.result.current).toMatchObject({ active: false, supported: false, slots: null });
    usb.unmount();
    const off = renderHandsFree({ enabled: false });
    expect(off.result.current).toMatchObject({ active: false, supported: true, slots: null });
    off.unmount();
    await sleep(50);
    expect(fakeHost.invoked.map((c) => c.cmd)).toEqual([]);

    const on = renderHandsFree();
    await waitFor(() => expect(fakeHost.invokedWith(Commands.watchSerialPorts)).toHaveLength(1));
    on.rerender({ ...on.options, enabled: false });
    await waitFor(() => expect(fakeHost.invokedWith(Commands.stopWatchingSerialPorts)).toHaveLength(1));
    expect(fakeHost.listening.has(Events.serialPorts)).toBe(false);
  });
});

describe("what the slots wait for and the run's results", () => {
  it.each<[string, string[]]>([
    ["serial", ["COM3", "COM4"]],
    ["serial_ethernet", ["COM3", "COM4"]],
    ["ethernet", ["192.168.1.10", "192.168.1.11"]],
  ])("%s links", (link, keys) => {
    expect(slotKeys(link, boards(["COM3 ", "COM4"]))).toEqual(keys);
  });

  it("USB links have none", () => {
    expect(slotKeys("usb", boards(["COM3"]))).toBeNull();
  });

  it("reads every result line of one event, and nothing else", () => {
    const text = [
      "Board 1 burn progress 50%",
      resultLine(2, "SUCCESS"),
      "[Burn thread-3][10:00:03] [ERROR] Board-3 Status: FAILED",
      "Process terminated, exit code: 1",
    ].join("\r\n");
    expect(boardResults(text)).toEqual([
      [2, true],
      [3, false],
    ]);
  });
});
