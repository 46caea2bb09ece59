import { describe, expect, it } from "vitest";
import { createDefaultSettings } from "./settings";
import { type AdvancedRow, visibleAdvancedRows } from "./visibility";

const names = (rows: AdvancedRow[]) => rows.map((r) => (r.kind === "option" ? r.key : `[${r.slot}]`));

describe("advanced panel rows", () => {
  it.each<[string, Record<string, unknown>, boolean, string[]]>([
    ["K2 fastboot", {}, false, ["partBackup", "burnSpecifiedPartition", "eraseScrub", "rebootAfterBurn", "bootCheck"]],
    [
      "K2 with partition backup and a partition choice (both groups)",
      { partBackup: true, burnSpecifiedPartition: true },
      false,
      ["partBackup", "[backupPartitions]", "burnSpecifiedPartition", "[burnPartitions]", "eraseScrub", "rebootAfterBurn", "bootCheck"],
    ],
    [
      "TVLM300 with every selection on",
      { productType: "TVLM300", burnSpecifiedDisk: true, backupSpecifiedDisk: true, burnSpecifiedPartition: true, rebootAfterBurn: false },
      true,
      ["burnSpecifiedDisk", "[burnAreas]", "backupSpecifiedDisk", "[backupAreas]", "burnSpecifiedPartition", "[burnPartitions]", "rebootAfterBurn", "usb3Mode"],
    ],
    ["TVLK2 burn areas", { productType: "TVLK2", burnSpecifiedDisk: true, rebootAfterBurn: false }, false, ["burnSpecifiedDisk", "[burnAreas]", "rebootAfterBurn"]],
    ["k2 in lower case is no K2", { productType: "k2" }, false, ["rebootAfterBurn", "bootCheck"]],
    ["not a fastboot mode", { dlMode: "xmodem_xmodem", linkType: "serial" }, true, ["rebootAfterBurn", "bootCheck"]],
    ["empty mode: no boot check", { dlMode: "", productType: "X" }, false, ["rebootAfterBurn"]],
    ["dfu mode: no boot check", { dlMode: "dfu_fastboot", productType: "X" }, true, ["rebootAfterBurn", "usb3Mode"]],
    ["USB 3.0 needs usb in the link", { productType: "X", linkType: "ethernet" }, true, ["rebootAfterBurn", "bootCheck"]],
  ])("%s", (_n, patch, usb3Supported, expected) => {
    expect(names(visibleAdvancedRows({ ...createDefaultSettings(), ...patch }, usb3Supported))).toEqual(
      expected,
    );
  });
});
