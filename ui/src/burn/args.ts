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

// Flags that take the next element as their value; every other flag stands alone.
const VALUE_FLAGS = new Set([
  "-V", "-p", "-l", "-d", "--storage_type", "--security_type", "-i", "--batch_num",
  "--baudrate", "--serial", "--host_ip", "--netmask", "--gateway", "--board_ip",
  "--backup_part", "--select_part", "--usb_port",
]);
/** Flags whose value holds one comma-separated entry per board, board 1 first. */
const PER_BOARD_FLAGS = new Set([
  "--baudrate", "--serial", "--host_ip", "--netmask", "--gateway", "--board_ip",
]);

/** The value of `flag` in a built argument list, or undefined when it is not there. */
export function argValue(args: readonly string[], flag: string): string | undefined {
  for (let i = 0; i < args.length; i++) {
    if (args[i] === flag && VALUE_FLAGS.has(flag)) return args[i + 1];
    if (VALUE_FLAGS.has(args[i])) i++;
  }
  return undefined;
}

/**
 * A built argument list restricted to some of its boards (numbers 1..N of that list, N
 * its `--batch_num`): the per-board lists keep those boards' entries in board order,
 * `--batch_num` becomes their count, every other element stays as it was. A list
 * without per-board lists (USB) only gets the new count. Throws when a board is out of
 * range or a per-board list does not hold N entries.
 */
export function restrictToBoards(args: readonly string[], boards: readonly number[]): string[] {
  const n = Number(argValue(args, "--batch_num"));
  if (!Number.isInteger(n) || n < 1) throw new Error("the argument list has no valid --batch_num");
  const chosen = [...new Set(boards)].sort((a, b) => a - b);
  if (chosen.length === 0) throw new Error("no boards to restrict to");
  const outside = chosen.filter((b) => !Number.isInteger(b) || b < 1 || b > n);
  if (outside.length > 0) throw new Error(`boards out of range 1..${n}: ${outside.join(", ")}`);

  const out: string[] = [];
  for (let i = 0; i < args.length; i++) {
    const flag = args[i];
    out.push(flag);
    if (!VALUE_FLAGS.has(flag) || i + 1 >= args.length) continue;
    const value = args[++i];
    if (flag === "--batch_num") {
      out.push(String(chosen.length));
    } else if (PER_BOARD_FLAGS.has(flag)) {
      const entries = value.split(",");
      if (entries.length !== n) throw new Error(`${flag} holds ${entries.length} entries for ${n} boards`);
      out.push(chosen.map((b) => entries[b - 1]).join(","));
    } else {
      out.push(value);
    }
  }
  return out;
}
