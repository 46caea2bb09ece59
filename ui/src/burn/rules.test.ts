import { describe, expect, it, vi } from "vitest";
import {
  ADVANCED_OPTIONS,
  EXCLUSIVE_OPTIONS,
  applyChange,
  applyRecord,
  emptyLists,
  syncBoardCount,
  updateBoard,
} from "./rules";
import { type BurnSettings, createBoardConfig, createDefaultSettings } from "./settings";
import { TEST_CONFIGS, loadedModel, testEnv } from "./testConfig";

const env = testEnv();
const values = (opts: { value: string }[]) => opts.map((o) => o.value);
const allAdvancedOn = Object.fromEntries(ADVANCED_OPTIONS.map((k) => [k, true])) as Partial<BurnSettings>;

describe("configuration arrival", () => {
  it("first start with K2 allowing usb/emmc/secure corrects nothing and keeps reboot on", () => {
    const m = loadedModel();
    expect(m.settings).toMatchObject({ productType: "K2", linkType: "usb", dlMode: "fastboot", storageType: "emmc", firmwareType: "secure", rebootAfterBurn: true });
    expect(values(m.lists.productOptions)).toEqual(["K2", "TVLK2", "TVLM300", "BARE"]);
    expect(values(m.lists.linkTypeOptions)).toEqual(["usb", "serial", "ethernet", "serial_usb"]);
    expect(values(m.lists.dlModeOptions)).toEqual(["fastboot", "dfu_fastboot"]);
    expect(m.lists.usb3Supported).toBe(false);
  });

  it("keeps the stored advanced options across a restart (no product-rule clearing)", () => {
    const stored = { productType: "TVLM300", backupSpecifiedDisk: true, usb3Mode: true, rebootAfterBurn: false };
    const m = loadedModel(stored);
    expect(m.settings).toMatchObject(stored);
    expect(m.lists.usb3Supported).toBe(true);
  });

  it("a stored link type the product lacks is replaced and the mode corrected", () => {
    const m = loadedModel({ productType: "TVLM300", linkType: "ethernet", dlMode: "tftp" });
    expect(m.settings.linkType).toBe("usb");
    expect(m.settings.dlMode).toBe("fastboot");
  });

  it("a product without entry keeps provisional lists and the stored mode", () => {
    const m = loadedModel({ productType: "GONE", dlMode: "whatever" });
    expect(values(m.lists.linkTypeOptions)).toEqual(Object.keys(TEST_CONFIGS.burnFlow));
    expect(values(m.lists.storageTypeOptions)).toEqual(["emmc", "nand", "ufs", "7"]);
    expect(m.settings.dlMode).toBe("whatever");
    expect(m.lists.usb3Supported).toBe(true);
  });

  it("tells the partition code about the applied entry", () => {
    const onProductEntryApplied = vi.fn();
    loadedModel({ productType: "TVLK2" }, testEnv({ onProductEntryApplied }));
    expect(onProductEntryApplied).toHaveBeenCalledWith(TEST_CONFIGS.products.TVLK2);
  });
});

describe("product rule", () => {
  it("TVLM300 unticks every advanced option, reboot included", () => {
    const m = applyChange(loadedModel(allAdvancedOn), { productType: "TVLM300" }, env);
    for (const k of ADVANCED_OPTIONS) expect(m.settings[k]).toBe(false);
    expect(m.lists.usb3Supported).toBe(true);
    expect(values(m.lists.storageTypeOptions)).toEqual(["emmc", "ufs"]);
  });

  it("replaces missing choices by the first of the product's lists", () => {
    let m = loadedModel({ storageType: "ufs", firmwareType: "bogus", linkType: "ethernet" });
    m = applyChange(m, { productType: "TVLK2" }, env);
    expect(m.settings).toMatchObject({ linkType: "usb", storageType: "emmc", firmwareType: "secure", dlMode: "fastboot" });
    expect(m.lists.firmwareTypeOptions).toEqual([
      { value: "secure", label: "secure" },
      { value: "no-secure", label: "no-secure" },
    ]);
  });

  it("a product whose lists are unusable empties the choices", () => {
    const m = applyChange(loadedModel(), { productType: "BARE" }, env);
    expect(m.settings).toMatchObject({ linkType: "", storageType: "7", firmwareType: "", dlMode: "" });
    expect(m.lists.dlModeOptions).toEqual([]);
  });

  it("a product without entry only clears the advanced options", () => {
    const before = loadedModel(allAdvancedOn);
    const m = applyChange(before, { productType: "NOPE" }, env);
    for (const k of ADVANCED_OPTIONS) expect(m.settings[k]).toBe(false);
    expect(m.settings.linkType).toBe("usb");
    expect(m.lists).toEqual(before.lists);
  });

  it("TVLK2 drops dfu modes from the list but leaves a selected dfu mode when the link stays", () => {
    let m = applyChange(loadedModel(), { dlMode: "dfu_fastboot" }, env);
    m = applyChange(m, { productType: "TVLK2" }, env);
    expect(values(m.lists.dlModeOptions)).toEqual(["fastboot"]);
    expect(m.settings.dlMode).toBe("dfu_fastboot");
  });

  it("runs no rule before the configuration has arrived", () => {
    const m = applyChange(
      { settings: { ...createDefaultSettings(), rebootAfterBurn: true }, lists: emptyLists() },
      { productType: "TVLM300", linkType: "serial" },
      env,
    );
    expect(m.settings).toMatchObject({ productType: "TVLM300", linkType: "serial", dlMode: "fastboot", rebootAfterBurn: true });
  });
});

describe("link-type rule", () => {
  it.each<[string, string, string, string]>([
    ["keeps a mode still offered", "K2", "serial_usb", "fastboot"],
    ["takes the first offered mode", "K2", "serial", "xmodem_xmodem"],
    ["empties the mode when TVLK2 has only dfu modes", "TVLK2", "dfu_only", ""],
  ])("%s", (_n, productType, linkType, dlMode) => {
    let m = applyChange(loadedModel(), { productType }, env);
    m = applyChange(m, { linkType }, env);
    expect(m.settings.dlMode).toBe(dlMode);
  });
});

describe("exclusive advanced options", () => {
  const off = Object.fromEntries(EXCLUSIVE_OPTIONS.map((k) => [k, false])) as Partial<BurnSettings>;

  it.each<[string, Partial<BurnSettings>, Partial<BurnSettings>, Partial<BurnSettings>]>([
    ["switching one on switches the others off", { ...off, partBackup: true }, { burnSpecifiedDisk: true }, { ...off, burnSpecifiedDisk: true }],
    ["switching one off changes nothing else", { ...off, partBackup: true }, { partBackup: false }, off],
    [
      "of two switched on at once the later in order stays",
      off,
      { backupSpecifiedDisk: true, partBackup: true },
      { ...off, backupSpecifiedDisk: true },
    ],
    [
      "an option already on stays when another field changes",
      { ...off, burnSpecifiedPartition: true },
      { eraseScrub: true },
      { ...off, burnSpecifiedPartition: true, eraseScrub: true },
    ],
  ])("%s", (_n, start, patch, expected) => {
    const log = { info: vi.fn() };
    const m = applyChange(loadedModel(start), patch, testEnv({ log }));
    expect(m.settings).toMatchObject(expected);
  });
});

describe("board list", () => {
  const ports = ["COM3", "COM4", "COM5", "COM6"];

  it("grows from 1 to 4 in one step with the scanned ports and addresses", () => {
    const first = createBoardConfig(0);
    first.serial.port = "COM9";
    const boards = syncBoardCount([first], 4, ports);
    expect(boards[0]).toBe(first);
    expect(boards.map((b) => b.serial.port)).toEqual(["COM9", "COM4", "COM5", "COM6"]);
    expect(boards.map((b) => b.network.net_board_ip)).toEqual([
      "192.168.1.10",
      "192.168.1.11",
      "192.168.1.12",
      "192.168.1.13",
    ]);
  });

  it("gives empty ports when fewer ports were scanned", () => {
    expect(syncBoardCount([createBoardConfig(0)], 3, ["COM3"]).map((b) => b.serial.port)).toEqual(["", "", ""]);
  });

  it("shrinking drops the boards' settings; growing again gives defaults", () => {
    let boards = syncBoardCount([createBoardConfig(0)], 4, ports);
    boards = updateBoard(boards, 3, { serial: { port: "CUSTOM" }, network: { net_gw: "10.0.0.1" } });
    boards = syncBoardCount(syncBoardCount(boards, 2, ports), 4, ports);
    expect(boards[3].serial.port).toBe("COM6");
    expect(boards[3].network.net_gw).toBe("192.168.1.1");
  });

  it.each([
    [0, 1],
    [9, 8],
    [2.7, 2],
  ])("keeps the count %s within bounds (%s)", (n, expected) => {
    expect(syncBoardCount([createBoardConfig(0)], n, [])).toHaveLength(expected);
  });

  it("updating one board leaves the others' objects untouched", () => {
    const boards = syncBoardCount([createBoardConfig(0)], 2, []);
    const next = updateBoard(boards, 1, { serial: { baudrate: 921600 } });
    expect(next[0]).toBe(boards[0]);
    expect(next[1].serial).toEqual({ port: "", baudrate: 921600 });
  });
});

describe("reset", () => {
  it.each<[string, string, boolean]>([
    ["from another product ends with reboot off", "TVLM300", false],
    ["with K2 selected leaves reboot on", "K2", true],
  ])("%s", (_n, productType, reboot) => {
    let m = applyChange(loadedModel(), { productType }, env);
    m = applyChange(m, { futureMember: 1, batchNum: 3 }, env);
    m = applyRecord(m, createDefaultSettings(), env);
    expect(m.settings.rebootAfterBurn).toBe(reboot);
    expect(m.settings.productType).toBe("K2");
    expect(m.settings.batchNum).toBe(1);
    expect(m.settings).not.toHaveProperty("futureMember");
  });
});

describe("partition code hook", () => {
  it("may correct every change last", () => {
    const reviseSettings = vi.fn((prev: BurnSettings, next: BurnSettings) =>
      prev.storageType !== next.storageType ? { specifiedDiskList: [] } : undefined,
    );
    let m = loadedModel({ productType: "TVLM300", specifiedDiskList: ["emmc"] }, testEnv({ reviseSettings }));
    m = applyChange(m, { batchNum: 2 }, testEnv({ reviseSettings }));
    expect(m.settings.specifiedDiskList).toEqual(["emmc"]);
    m = applyChange(m, { storageType: "ufs" }, testEnv({ reviseSettings }));
    expect(m.settings.specifiedDiskList).toEqual([]);
  });
});
