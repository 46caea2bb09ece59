// Which advanced checkboxes and partition groups the burn page shows.

import type { BurnSettings } from "./settings";

type Flags = Pick<
  BurnSettings,
  | "productType"
  | "linkType"
  | "dlMode"
  | "rebootAfterBurn"
  | "partBackup"
  | "burnSpecifiedPartition"
  | "burnSpecifiedDisk"
  | "backupSpecifiedDisk"
>;

export function isTvlmProduct(productType: string): boolean {
  return productType.includes("TVLM");
}

function isFastbootMode(dlMode: string): boolean {
  return dlMode !== "" && dlMode.includes("fastboot");
}

export function bootCheckShown(s: Pick<Flags, "dlMode" | "rebootAfterBurn">): boolean {
  return s.dlMode !== "" && !s.dlMode.includes("dfu_") && s.rebootAfterBurn;
}

export function usb3Shown(s: Pick<Flags, "linkType">, usb3Supported: boolean): boolean {
  return s.linkType !== "" && s.linkType.includes("usb") && usb3Supported;
}

/** The places where the partition code draws its checkbox groups. */
export type SlotName = "burnAreas" | "backupAreas" | "burnPartitions" | "backupPartitions";

export type AdvancedOptionKey =
  | "burnSpecifiedDisk"
  | "backupSpecifiedDisk"
  | "burnSpecifiedPartition"
  | "partBackup"
  | "eraseScrub"
  | "rebootAfterBurn"
  | "bootCheck"
  | "usb3Mode";

export type AdvancedRow =
  | { kind: "option"; key: AdvancedOptionKey; label: string; tip: string }
  | { kind: "slot"; slot: SlotName };

const OPTION_TEXT: Record<AdvancedOptionKey, [string, string]> = {
  burnSpecifiedDisk: ["burn.burnSpecifiedDisk", "burn.burnSpecifiedDiskTip"],
  backupSpecifiedDisk: ["burn.backupSpecifiedDisk", "burn.backupSpecifiedDiskTip"],
  burnSpecifiedPartition: ["burn.burnSpecifiedPartition", "burn.burnSpecifiedPartitionTip"],
  partBackup: ["burn.partBackup", "burn.partBackupTip"],
  eraseScrub: ["burn.eraseScrub", "burn.eraseScrubTip"],
  rebootAfterBurn: ["burn.rebootAfterBurn", "burn.rebootAfterBurnTip"],
  bootCheck: ["burn.bootCheck", "burn.bootCheckTip"],
  usb3Mode: ["burn.USB3Mode", "burn.USB3ModeTip"],
};

function option(key: AdvancedOptionKey): AdvancedRow {
  const [label, tip] = OPTION_TEXT[key];
  return { kind: "option", key, label, tip };
}

/** The rows of the advanced panel that are shown, in their order. */
export function visibleAdvancedRows(s: Flags, usb3Supported: boolean): AdvancedRow[] {
  const fastboot = isFastbootMode(s.dlMode);
  const tvlm = fastboot && isTvlmProduct(s.productType);
  const tvlk2 = fastboot && s.productType === "TVLK2";
  const k2 = fastboot && s.productType === "K2";
  const rows: [boolean, AdvancedRow][] = [
    [tvlm, option("burnSpecifiedDisk")],
    [tvlm && s.burnSpecifiedDisk, { kind: "slot", slot: "burnAreas" }],
    [tvlm, option("backupSpecifiedDisk")],
    [tvlm && s.backupSpecifiedDisk, { kind: "slot", slot: "backupAreas" }],
    [tvlm, option("burnSpecifiedPartition")],
    [tvlm && s.burnSpecifiedPartition, { kind: "slot", slot: "burnPartitions" }],
    [tvlk2, option("burnSpecifiedDisk")],
    [tvlk2 && s.burnSpecifiedDisk, { kind: "slot", slot: "burnAreas" }],
    [k2, option("partBackup")],
    [k2 && s.partBackup, { kind: "slot", slot: "backupPartitions" }],
    [k2, option("burnSpecifiedPartition")],
    [k2 && s.burnSpecifiedPartition, { kind: "slot", slot: "burnPartitions" }],
    [k2, option("eraseScrub")],
    [true, option("rebootAfterBurn")],
    [bootCheckShown(s), option("bootCheck")],
    [usb3Shown(s, usb3Supported), option("usb3Mode")],
  ];
  return rows.filter(([shown]) => shown).map(([, row]) => row);
}
