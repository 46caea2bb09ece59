// The flashing tool's argument list, built from the burn settings at the click.

import type { BurnSettings } from "./settings";
import { backupAreasToSend } from "./partitions/selection";
import { bootCheckShown, usb3Shown } from "./visibility";

/** Every value that occurs more than once, once each, in the order of its second occurrence. */
export function findDuplicates(values: readonly string[]): string[] {
  const seen = new Set<string>();
  const reported = new Set<string>();
  const out: string[] = [];
  for (const v of values) {
    if (!seen.has(v)) {
      seen.add(v);
    } else if (!reported.has(v)) {
      reported.add(v);
      out.push(v);
    }
  }
  return out;
}

// Fixed texts, the same in every interface language.
export const SERIAL_DUPLICATE_MESSAGE = "串口配置重复: ";
export const BOARD_IP_DUPLICATE_MESSAGE = "板子IP地址重复: ";

export interface BuildContext {
  /** The logger's current level name, sent with -V. */
  logLevel: string;
  /** Whether the selected product allows USB 3.0. */
  usb3Supported: boolean;
  /** Shows a uniqueness violation to the user. */
  notifyError(message: string): void;
  log?: { info(...values: unknown[]): void };
}

export class DuplicateConfigError extends Error {}

/** Builds the argument list, or throws after showing a uniqueness violation. */
export function buildBurnArgs(settings: BurnSettings, ctx: BuildContext): string[] {
  const s = settings;
  const n = s.batchNum;
  if (!Number.isInteger(n) || n < 1) throw new Error(`invalid batch number: ${String(n)}`);
  const boards = s.boardConfigs.slice(0, n);
  if (boards.length < n) {
    throw new Error(`board list has ${boards.length} boards, batch number is ${n}`);
  }
  const fastboot = s.dlMode.includes("fastboot");

  const fail = (prefix: string, dups: string[]): never => {
    const message = prefix + dups.join(", ");
    ctx.notifyError(message);
    throw new DuplicateConfigError(message);
  };

  const args: string[] = [
    "-V", ctx.logLevel,
    "-p", s.productType,
    "-l", s.linkType,
    "-d", s.dlMode,
    "--storage_type", s.storageType,
    "--security_type", s.firmwareType,
  ];
  const first = s.imgFiles[0];
  if (first && first.path) args.push("-i", first.path);
  args.push("--batch_num", String(n));

  if (s.linkType.includes("serial")) {
    const ports = boards.map((b) => b.serial.port);
    const dups = findDuplicates(ports);
    if (dups.length > 0) fail(SERIAL_DUPLICATE_MESSAGE, dups);
    args.push("--baudrate", boards.map((b) => String(b.serial.baudrate)).join(","));
    args.push("--serial", ports.join(","));
  }

  if (s.linkType.includes("ethernet")) {
    const boardIps = boards.map((b) => b.network.net_board_ip);
    const dups = findDuplicates(boardIps);
    if (dups.length > 0) fail(BOARD_IP_DUPLICATE_MESSAGE, dups);
    args.push("--host_ip", boards.map((b) => b.network.net_host_ip).join(","));
    args.push("--netmask", boards.map((b) => b.network.net_mask).join(","));
    args.push("--gateway", boards.map((b) => b.network.net_gw).join(","));
    args.push("--board_ip", boardIps.join(","));
  }

  if (fastboot && s.partBackup && s.backupPartList.length > 0) {
    args.push("--backup_part", s.backupPartList.join(","));
  }

  if (fastboot) {
    if (s.burnSpecifiedPartition) {
      // An empty partition choice sends nothing, and the area cases are not looked at.
      if (s.specifiedPartitionList.length > 0) {
        args.push("--select_part", s.specifiedPartitionList.join(","));
      }
    } else if (s.burnSpecifiedDisk) {
      args.push("--select_part", s.specifiedDiskList.join(","));
    } else if (s.backupSpecifiedDisk) {
      // Areas the backup-area group hides stay selected for burning, but are not fetched.
      args.push("--select_part", backupAreasToSend(s.specifiedDiskList).join(","), "--fetch_part");
    }
  }

  if (fastboot && s.eraseScrub) args.push("--erase_scrub");
  if (s.rebootAfterBurn) args.push("--reboot");
  // A hidden checkbox keeps its value but does not reach the tool.
  if (s.bootCheck && bootCheckShown(s)) args.push("--boot_check");
  if (s.usb3Mode && usb3Shown(s, ctx.usb3Supported)) args.push("--usb_port", "usb3.0");

  ctx.log?.info("quarn args: ", args);
  ctx.log?.info("quarn config: ", s);
  return args;
}
