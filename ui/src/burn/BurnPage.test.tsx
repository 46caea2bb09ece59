import { Commands } from "../host/commands";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TEST_CONFIG_DOC } from "./testConfig";
import { fakeHost } from "../host/fakeHost";
import { Contract } from "../host/protocol";
import "../shell/i18n";
import logger from "../shell/logger";
import BurnPage from "./BurnPage";
import { createDefaultSettings } from "./settings";

// antd under jsdom is slow to draw a whole page.
vi.setConfig({ testTimeout: 30000 });

const BURN_CONFIG_KEY = Contract.storeKeys.burnConfig;

const stored = () => JSON.parse(localStorage.getItem(BURN_CONFIG_KEY) ?? "null");
const startButton = () => screen.getByTestId("start-button");
const checkbox = (key: string) =>
  within(screen.getByTestId(`option-${key}`).closest("label")!).getByRole("checkbox");

function storeRecord(patch: Record<string, unknown>) {
  localStorage.setItem(
    BURN_CONFIG_KEY,
    JSON.stringify({ ...createDefaultSettings(), activeConfigPanels: ["basic", "advanced"], ...patch }),
  );
}

async function renderLoaded() {
  const view = render(<BurnPage />);
  await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.getAppConfigs}`));
  await act(async () => {});
  return view;
}

beforeEach(() => {
  localStorage.clear();
  fakeHost.commands.get_app_configs = async () => structuredClone(TEST_CONFIG_DOC);
  fakeHost.commands.list_serial_ports = async () => ["COM3", "COM4", "COM5"];
  fakeHost.commands.get_storage_partitions = async () => [];
  fakeHost.commands.run_quarn = async () => "quarn started successfully";
  fakeHost.windows.add("burn_logs");
  for (const level of ["info", "debug", "warning", "error"] as const) {
    vi.spyOn(logger, level).mockImplementation(() => {});
  }
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("BurnPage record", () => {
  it("loads without writing, then writes the whole record with unknown members on a change", async () => {
    storeRecord({ productType: "TVLM300", storageType: "ufs", rebootAfterBurn: false, laterVersionField: "kept" });
    const before = localStorage.getItem(BURN_CONFIG_KEY);
    await renderLoaded();
    expect(localStorage.getItem(BURN_CONFIG_KEY)).toBe(before);

    fireEvent.click(checkbox("rebootAfterBurn"));
    expect(stored()).toMatchObject({ productType: "TVLM300", storageType: "ufs", rebootAfterBurn: true, laterVersionField: "kept" });
  });

  it("reset replaces the record; a product change on the way unticks reboot again", async () => {
    storeRecord({ productType: "TVLM300", batchNum: 2, imgFiles: [{ path: "/img" }], laterVersionField: 1 });
    await renderLoaded();
    fireEvent.click(screen.getByTestId("reset-button"));
    const s = stored();
    expect(s).toMatchObject({ productType: "K2", batchNum: 1, imgFiles: [], rebootAfterBurn: false });
    expect(s).not.toHaveProperty("laterVersionField");
    expect(s.boardConfigs).toHaveLength(1);
    expect(checkbox("rebootAfterBurn")).not.toBeChecked();
    expect(startButton()).toBeDisabled();
  });

  it("raising the batch number adds boards with the scanned ports of their position", async () => {
    storeRecord({ linkType: "serial", dlMode: "xmodem_xmodem" });
    await renderLoaded();
    await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.listSerialPorts}`));
    const input = within(screen.getByTestId("batch-input").closest(".ant-input-number")!).getByRole("spinbutton");
    fireEvent.change(input, { target: { value: "3" } });
    expect(stored().batchNum).toBe(3);
    expect(stored().boardConfigs.map((b: { serial: { port: string } }) => b.serial.port)).toEqual(["", "COM4", "COM5"]);
    expect(screen.getAllByText(/^Board \d$|^板卡 \d$/)).toHaveLength(3);
  });
});

describe("configuration failure", () => {
  it("keeps the stored choices, runs no rule and can still start", async () => {
    fakeHost.commands.get_app_configs = async () => {
      throw new Error("Failed to read file: /x/common_config.json");
    };
    storeRecord({ productType: "TVLM300", linkType: "serial", dlMode: "fastboot", imgFiles: [{ path: "/img" }] });
    const errors = vi.mocked(logger.error);
    await renderLoaded();
    await waitFor(() =>
      expect(errors).toHaveBeenCalledWith("配置加载失败:", expect.objectContaining({ message: expect.stringContaining("common_config") })),
    );
    expect(screen.getByTestId("product-select")).toHaveTextContent("TVLM300");
    fireEvent.click(startButton());
    await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.runQuarn}`));
    const args = fakeHost.invoked.find((c) => c.cmd === Commands.runQuarn)!.args.args as string[];
    // No product entry applied: the stored link and mode go to the tool as they are.
    expect(args.slice(0, 8)).toEqual(["-V", "info", "-p", "TVLM300", "-l", "serial", "-d", "fastboot"]);
  });
});

describe("image field", () => {
  it("typing splits at ';' and keeps blanks inside a path on screen", async () => {
    await renderLoaded();
    const input = screen.getByTestId("image-input") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "/my " } });
    expect(input.value).toBe("/my ");
    fireEvent.change(input, { target: { value: "/my images ; /b;" } });
    expect(input.value).toBe("/my images ; /b;");
    expect(stored().imgFiles).toEqual([{ path: "/my images" }, { path: "/b" }]);
    fireEvent.blur(input);
    expect(input.value).toBe("/my images; /b");
    // Each text asked for its partition list; let the answers land.
    await waitFor(() => expect(fakeHost.pending).toBe(0));
  });
});

describe("Start Burn enable rule", () => {
  it("needs images, and is off while the dialog is open and while a start runs", async () => {
    await renderLoaded();
    expect(startButton()).toBeDisabled();

    fireEvent.change(screen.getByTestId("image-input"), { target: { value: "/img/k2" } });
    expect(startButton()).toBeEnabled();

    let answer!: (v: string | null) => void;
    fakeHost.dialogAnswer = () => new Promise((r) => (answer = r));
    fireEvent.click(screen.getByTestId("browse-button"));
    await waitFor(() => expect(startButton()).toBeDisabled());
    expect(fakeHost.dialogs[0]).toEqual({ directory: true, multiple: false, filters: [] });
    await act(async () => answer(null));
    expect(startButton()).toBeEnabled();
    expect(stored().imgFiles).toEqual([{ path: "/img/k2" }]);

    let finish!: (v: string) => void;
    fakeHost.commands.run_quarn = () => new Promise((r) => (finish = r));
    fireEvent.click(startButton());
    await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.runQuarn}`));
    expect(startButton()).toBeDisabled();
    fireEvent.click(startButton());
    await act(async () => finish("quarn started successfully"));
    expect(startButton()).toBeEnabled();
    expect(fakeHost.invoked.filter((c) => c.cmd === Commands.runQuarn)).toHaveLength(1);
  });

  it("a chosen directory replaces the images with path and name", async () => {
    storeRecord({ imgFiles: [{ path: "/old" }, { path: "/older" }] });
    await renderLoaded();
    fakeHost.dialogAnswer = async () => "/data/images/k2";
    fireEvent.click(screen.getByTestId("browse-button"));
    await waitFor(() => expect(stored().imgFiles).toEqual([{ path: "/data/images/k2", name: "k2" }]));
  });

  it("duplicate ports show the fixed message and start nothing", async () => {
    storeRecord({ linkType: "serial", dlMode: "xmodem_xmodem", imgFiles: [{ path: "/img" }] });
    await renderLoaded();
    const input = within(screen.getByTestId("batch-input").closest(".ant-input-number")!).getByRole("spinbutton");
    fireEvent.change(input, { target: { value: "2" } });
    fireEvent.change(screen.getByTestId("serial-port-1"), { target: { value: "COM5" } });
    fireEvent.change(screen.getByTestId("serial-port-2"), { target: { value: "COM5" } });
    fireEvent.click(startButton());
    await waitFor(() => expect(document.body.textContent).toContain("串口配置重复: COM5"), { timeout: 4000 });
    expect(fakeHost.calls.filter((c) => /run_quarn|burn_logs/.test(c))).toEqual([]);
    await waitFor(() => expect(startButton()).toBeEnabled());
  });
});

describe("advanced panel", () => {
  it("a hidden boot check keeps its value and comes back ticked", async () => {
    storeRecord({ bootCheck: true, imgFiles: [{ path: "/img" }] });
    await renderLoaded();
    expect(checkbox("bootCheck")).toBeChecked();
    fireEvent.click(checkbox("rebootAfterBurn"));
    expect(screen.queryByTestId("option-bootCheck")).toBeNull();
    expect(stored().bootCheck).toBe(true);
    fireEvent.click(startButton());
    await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.runQuarn}`));
    expect(fakeHost.invoked.find((c) => c.cmd === Commands.runQuarn)!.args.args).not.toContain("--boot_check");
    fireEvent.click(checkbox("rebootAfterBurn"));
    expect(checkbox("bootCheck")).toBeChecked();
  });

  it("ticking one exclusive option unticks the other", async () => {
    storeRecord({});
    await renderLoaded();
    fireEvent.click(checkbox("partBackup"));
    expect(checkbox("partBackup")).toBeChecked();
    fireEvent.click(checkbox("burnSpecifiedPartition"));
    expect(checkbox("partBackup")).not.toBeChecked();
    expect(stored()).toMatchObject({ partBackup: false, burnSpecifiedPartition: true });
  });
});
