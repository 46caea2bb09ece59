// The partition and area groups on the real burn page, with an in-memory host.

import { Commands } from "../../host/commands";
import { act, configure, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TEST_CONFIG_DOC } from "../testConfig";
import { fakeHost } from "../../host/fakeHost";
import { Contract } from "../../host/protocol";
import "../../shell/i18n";
import logger from "../../shell/logger";
import { toast } from "../../shell/toast";
import BurnPage from "../BurnPage";
import { createDefaultSettings } from "../settings";

// The page is heavy for jsdom; a busy machine needs more than the default.
vi.setConfig({ testTimeout: 30_000 });

const BURN_CONFIG_KEY = Contract.storeKeys.burnConfig;

const stored = () => JSON.parse(localStorage.getItem(BURN_CONFIG_KEY) ?? "null");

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

const line = (name: string, exists: boolean, fs = "null") =>
  `${name} - base_name: ${name} - exists: ${exists} - fs_type: ${fs}`;

/** Names offered by a group, in screen order; [] when the group is not drawn. */
function offered(group: string): string[] {
  const el = screen.queryByTestId(`group-${group}`);
  if (!el) return [];
  return [...el.querySelectorAll("label")].map((l) => l.textContent ?? "");
}

function tick(group: string, name: string) {
  const label = [...screen.getByTestId(`group-${group}`).querySelectorAll("label")].find(
    (l) => l.textContent === name,
  );
  if (!label) throw new Error(`${group} offers no ${name}`);
  fireEvent.click(within(label as HTMLElement).getByRole("checkbox"));
}

function option(key: string) {
  return within(screen.getByTestId(`option-${key}`).closest("label")!).getByRole("checkbox");
}

async function choose(testId: string, label: string) {
  fireEvent.mouseDown(screen.getByTestId(testId).querySelector(".ant-select-selector")!);
  const item = await waitFor(() => {
    const found = [...document.querySelectorAll(".ant-select-item-option")].find(
      (o) => o.textContent === label && !o.closest(".ant-select-dropdown-hidden"),
    );
    if (!found) throw new Error(`no option ${label}`);
    return found;
  });
  fireEvent.click(item);
}

function dirPaths(): string[] {
  return fakeHost.invoked.filter((c) => c.cmd === Commands.getStoragePartitions).map((c) => String(c.args.dirPath));
}

function runArgs(): string[] {
  const run = fakeHost.invoked.find((c) => c.cmd === Commands.runQuarn);
  return (run?.args.args as string[]) ?? [];
}

const K2_LINES = [
  line("boot", true),
  line("system", false, "ext4"),
  line("app", true, "ext4"),
  line("data", true, "ubifs"),
  line("misc", true, ""),
];

// A busy machine renders antd slowly; wait longer than the default second.
configure({ asyncUtilTimeout: 5000 });

beforeEach(() => {
  localStorage.clear();
  fakeHost.commands.get_app_configs = async () => structuredClone(TEST_CONFIG_DOC);
  fakeHost.commands.list_serial_ports = async () => [];
  fakeHost.commands.get_storage_partitions = async () => K2_LINES;
  fakeHost.commands.run_quarn = async () => "quarn started successfully";
  fakeHost.windows.add("burn_logs");
  for (const level of ["info", "debug", "warning", "error"] as const) {
    vi.spyOn(logger, level).mockImplementation(() => {});
  }
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("loading the partition list", () => {
  it.each([
    { product: "K2", dir: "/img/pkg" },
    { product: "TVLK2", dir: "/img/pkg" },
    { product: "TVLM300", dir: "/img/pkg/img_packages" },
    { product: "TVLM800", dir: "/img/pkg/img_packages" },
  ])("$product asks for $dir", async ({ product, dir }) => {
    storeRecord({ productType: product, imgFiles: [{ path: "/img/pkg" }] });
    await renderLoaded();
    await waitFor(() => expect(dirPaths()).toEqual([dir]));
  });

  it("offers partitions with an image for burning and those with a file-system type for backup", async () => {
    storeRecord({ imgFiles: [{ path: "/img/k2" }], partBackup: true });
    await renderLoaded();
    await waitFor(() => expect(offered("backupPartitions")).toEqual(["boot", "system", "app"]));
    fireEvent.click(option("burnSpecifiedPartition"));
    expect(offered("burnPartitions")).toEqual(["boot", "app", "data", "misc"]);
  });

  it("reloads on every change of the text, not on a product change; an empty text asks nothing", async () => {
    storeRecord({ imgFiles: [] });
    await renderLoaded();
    expect(dirPaths()).toEqual([]);
    const input = screen.getByTestId("image-input");
    fireEvent.change(input, { target: { value: "/a" } });
    fireEvent.change(input, { target: { value: "/a; /b" } });
    await waitFor(() => expect(dirPaths()).toEqual(["/a", "/a; /b"]));
    await choose("product-select", "TVLK2");
    expect(stored().productType).toBe("TVLK2");
    await act(async () => {});
    expect(dirPaths()).toHaveLength(2);
  });

  it("only the answer for the current text is applied, whatever the arrival order", async () => {
    storeRecord({ imgFiles: [], burnSpecifiedPartition: true, specifiedPartitionList: ["old"] });
    const pending = new Map<string, (lines: string[]) => void>();
    fakeHost.commands.get_storage_partitions = (args) =>
      new Promise((resolve) => pending.set(String(args.dirPath), resolve));
    await renderLoaded();
    const input = screen.getByTestId("image-input");
    fireEvent.change(input, { target: { value: "/im" } });
    fireEvent.change(input, { target: { value: "/img" } });
    await waitFor(() => expect([...pending.keys()]).toEqual(["/im", "/img"]));

    await act(async () => pending.get("/img")!([line("current", true)]));
    expect(offered("burnPartitions")).toEqual(["current"]);
    // The older, slower answer neither replaces the list nor prunes with it.
    await act(async () => pending.get("/im")!([line("old", true)]));
    expect(offered("burnPartitions")).toEqual(["current"]);
    expect(stored().specifiedPartitionList).toEqual([]);
  });

  it("a failure notifies only while its path is still the field's, whatever the arrival order", async () => {
    storeRecord({ imgFiles: [], burnSpecifiedPartition: true });
    const pending = new Map<string, { resolve: (lines: string[]) => void; reject: (e: Error) => void }>();
    fakeHost.commands.get_storage_partitions = (args) =>
      new Promise((resolve, reject) => pending.set(String(args.dirPath), { resolve, reject }));
    const warned = vi.spyOn(toast, "warning");
    await renderLoaded();
    const input = screen.getByTestId("image-input");
    // Typed key by key: every prefix is asked for.
    for (const text of ["/i", "/im", "/img"]) fireEvent.change(input, { target: { value: text } });
    await waitFor(() => expect([...pending.keys()]).toEqual(["/i", "/im", "/img"]));

    await act(async () => pending.get("/im")!.reject(new Error("Error: Target path does not exist: /im")));
    await act(async () => pending.get("/img")!.resolve([line("boot", true)]));
    expect(offered("burnPartitions")).toEqual(["boot"]);
    // The first prefix fails after the valid path answered.
    await act(async () => pending.get("/i")!.reject(new Error("Error: Target path does not exist: /i")));
    expect(warned).not.toHaveBeenCalled();
    expect(document.querySelector(".ant-notification-notice")).toBeNull();
    expect(offered("burnPartitions")).toEqual(["boot"]);

    // A failure for the path the field holds is shown.
    fireEvent.change(input, { target: { value: "/img/x" } });
    await waitFor(() => expect(pending.has("/img/x")).toBe(true));
    await act(async () => pending.get("/img/x")!.reject(new Error("Error: Target path does not exist: /img/x")));
    expect(warned).toHaveBeenCalledTimes(1);
    expect(warned).toHaveBeenCalledWith("Load partitions failed: Error: Target path does not exist: /img/x");
  });

  it("a reload prunes the burn choice to names with an image and the backup choice to names present", async () => {
    storeRecord({
      imgFiles: [{ path: "/img/k2" }],
      specifiedPartitionList: ["app", "system", "gone", "boot"],
      backupPartList: ["gone", "system", "boot"],
    });
    await renderLoaded();
    await waitFor(() => expect(stored().specifiedPartitionList).toEqual(["app", "boot"]));
    expect(stored().backupPartList).toEqual(["system", "boot"]);
  });

  it.each([
    {
      what: "a backend error",
      answer: async () => {
        throw new Error("Error: No gpt.json file found under directory: /img/k2");
      },
      shown: "Load partitions failed: Error: No gpt.json file found under directory: /img/k2",
    },
    {
      what: "a name holding ' - '",
      answer: async () => [line("boot", true), "a - b - base_name: x - exists: true - fs_type: null"],
      shown: "Load partitions failed: Invalid partition format: a - b - base_name: x - exists: true - fs_type: null",
    },
  ])("$what: warning notification, groups empty, selections kept", async ({ answer, shown }) => {
    storeRecord({
      imgFiles: [{ path: "/img/k2" }],
      partBackup: true,
      backupPartList: ["system"],
      specifiedPartitionList: ["boot"],
    });
    fakeHost.commands.get_storage_partitions = answer;
    await renderLoaded();
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(document.querySelector(".ant-notification-notice-warning")).not.toBeNull();
    expect(offered("backupPartitions")).toEqual([]);
    expect(stored().backupPartList).toEqual(["system"]);
    expect(stored().specifiedPartitionList).toEqual(["boot"]);
  });
});

describe("an empty answer", () => {
  it("empties the groups without a notification and keeps the selections", async () => {
    storeRecord({ imgFiles: [{ path: "/img/k2" }], partBackup: true, backupPartList: ["system"] });
    fakeHost.commands.get_storage_partitions = async () => [];
    // Asked of the toast helper itself: a notice of an earlier test may still be fading out.
    const warnings = vi.spyOn(toast, "warning");
    await renderLoaded();
    await waitFor(() => expect(logger.warning).toHaveBeenCalledWith("No valid partitions found"));
    expect(dirPaths()).toEqual(["/img/k2"]);
    expect(offered("backupPartitions")).toEqual([]);
    expect(warnings).not.toHaveBeenCalled();
    warnings.mockRestore();
    expect(stored().backupPartList).toEqual(["system"]);
  });
});

describe("areas", () => {
  it("a TVLM product with storage ufs offers three areas to burn, two to back up", async () => {
    storeRecord({ productType: "TVLM300", storageType: "ufs", burnSpecifiedDisk: true });
    await renderLoaded();
    expect(offered("burnAreas")).toEqual(["miniboot_flash", "miniboot_ufs", "ufs"]);
    fireEvent.click(option("backupSpecifiedDisk"));
    expect(offered("backupAreas")).toEqual(["miniboot_flash", "ufs"]);
  });

  it("TVLK2 offers its support_disks", async () => {
    storeRecord({ productType: "TVLK2", burnSpecifiedDisk: true });
    await renderLoaded();
    expect(offered("burnAreas")).toEqual(["miniboot_flash", "emmc"]);
  });

  it("a storage change keeps only the areas of the new storage", async () => {
    storeRecord({ productType: "TVLM300", storageType: "emmc", burnSpecifiedDisk: true, specifiedDiskList: ["miniboot_flash", "emmc"] });
    await renderLoaded();
    expect(stored().specifiedDiskList).toEqual(["miniboot_flash", "emmc"]);
    await choose("storage-select", "Ufs");
    expect(stored().storageType).toBe("ufs");
    expect(stored().specifiedDiskList).toEqual(["miniboot_flash"]);
  });

  it("a product change keeps only the areas of the new product", async () => {
    storeRecord({
      productType: "TVLM300",
      storageType: "emmc",
      specifiedDiskList: ["miniboot_flash", "miniboot_emmc", "emmc"],
    });
    await renderLoaded();
    await choose("product-select", "TVLK2");
    expect(stored().storageType).toBe("emmc");
    expect(stored().specifiedDiskList).toEqual(["miniboot_flash", "emmc"]);
  });

  it("the restart's configuration does not prune a stored area choice", async () => {
    storeRecord({ productType: "TVLK2", burnSpecifiedDisk: true, specifiedDiskList: ["emmc", "elsewhere"] });
    await renderLoaded();
    expect(stored().specifiedDiskList).toEqual(["emmc", "elsewhere"]);
  });
});

describe("selection order reaches the tool", () => {
  it("areas go in list order", async () => {
    storeRecord({ productType: "TVLM300", storageType: "ufs", imgFiles: [{ path: "/m" }], burnSpecifiedDisk: true });
    await renderLoaded();
    tick("burnAreas", "ufs");
    tick("burnAreas", "miniboot_flash");
    expect(stored().specifiedDiskList).toEqual(["miniboot_flash", "ufs"]);
    fireEvent.click(screen.getByTestId("start-button"));
    await waitFor(() => expect(runArgs()).toContain("--select_part"));
    expect(runArgs()[runArgs().indexOf("--select_part") + 1]).toBe("miniboot_flash,ufs");
  });

  it("burn partitions go in list order, backup partitions in tick order", async () => {
    storeRecord({ imgFiles: [{ path: "/img/k2" }], burnSpecifiedPartition: true });
    await renderLoaded();
    await waitFor(() => expect(offered("burnPartitions")).toContain("app"));
    tick("burnPartitions", "app");
    tick("burnPartitions", "boot");
    expect(stored().specifiedPartitionList).toEqual(["boot", "app"]);

    fireEvent.click(option("partBackup"));
    tick("backupPartitions", "app");
    tick("backupPartitions", "system");
    tick("backupPartitions", "boot");
    tick("backupPartitions", "system");
    expect(stored().backupPartList).toEqual(["app", "boot"]);
    fireEvent.click(screen.getByTestId("start-button"));
    await waitFor(() => expect(runArgs()).toContain("--backup_part"));
    expect(runArgs()[runArgs().indexOf("--backup_part") + 1]).toBe("app,boot");
  });

  it("an area the backup-area group hides is not fetched", async () => {
    storeRecord({ productType: "TVLM300", storageType: "ufs", imgFiles: [{ path: "/m" }], burnSpecifiedDisk: true });
    await renderLoaded();
    tick("burnAreas", "miniboot_ufs");
    tick("burnAreas", "ufs");
    fireEvent.click(option("backupSpecifiedDisk"));
    expect(stored().specifiedDiskList).toEqual(["miniboot_ufs", "ufs"]);
    fireEvent.click(screen.getByTestId("start-button"));
    await waitFor(() => expect(runArgs()).toContain("--fetch_part"));
    const at = runArgs().indexOf("--select_part");
    expect(runArgs().slice(at, at + 3)).toEqual(["--select_part", "ufs", "--fetch_part"]);
  });
});
