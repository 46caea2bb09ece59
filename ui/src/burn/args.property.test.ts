import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  BOARD_IP_DUPLICATE_MESSAGE,
  DuplicateConfigError,
  SERIAL_DUPLICATE_MESSAGE,
  buildBurnArgs,
  findDuplicates,
} from "./args";
import { type BoardConfig, type BurnSettings, createDefaultSettings } from "./settings";

// Few distinct values, so that duplicates are common.
const port = fc.constantFrom("", "COM1", "COM2", "COM3", "/dev/ttyUSB0");
const ip = fc.constantFrom("192.168.1.10", "192.168.1.11", "10.0.0.2", "");
const board: fc.Arbitrary<BoardConfig> = fc.record({
  id: fc.uuid(),
  status: fc.constant("idle"),
  serial: fc.record({ port, baudrate: fc.constantFrom(9600, 115200, 921600) }),
  network: fc.record({ net_host_ip: ip, net_board_ip: ip, net_mask: ip, net_gw: ip }),
});
const areaList = fc.array(fc.constantFrom("boot", "system", "app", "miniboot_flash", "ufs"), { maxLength: 3 });

const settings: fc.Arbitrary<BurnSettings> = fc
  .record({
    batchNum: fc.integer({ min: 1, max: 8 }),
    extraBoards: fc.integer({ min: 0, max: 2 }),
    boards: fc.array(board, { minLength: 10, maxLength: 10 }),
    linkType: fc.constantFrom("usb", "serial", "ethernet", "usb_serial", "serial_ethernet"),
    dlMode: fc.constantFrom("fastboot", "xmodem_xmodem", "dfu_usb", "fastboot_dfu_usb"),
    partBackup: fc.boolean(),
    backupPartList: areaList,
    burnSpecifiedPartition: fc.boolean(),
    specifiedPartitionList: areaList,
    burnSpecifiedDisk: fc.boolean(),
    backupSpecifiedDisk: fc.boolean(),
    specifiedDiskList: areaList,
    eraseScrub: fc.boolean(),
    rebootAfterBurn: fc.boolean(),
    bootCheck: fc.boolean(),
    usb3Mode: fc.boolean(),
    imgFiles: fc.array(fc.record({ path: fc.constantFrom("", "D:\\img", "/img") }), { maxLength: 2 }),
  })
  .map(({ batchNum, extraBoards, boards, ...rest }) => ({
    ...createDefaultSettings(),
    ...rest,
    batchNum,
    boardConfigs: boards.slice(0, Math.min(8, batchNum + extraBoards)),
  }));

const PER_BOARD = ["--baudrate", "--serial", "--host_ip", "--netmask", "--gateway", "--board_ip"];

function run(s: BurnSettings, usb3Supported: boolean) {
  const notices: string[] = [];
  try {
    return { args: buildBurnArgs(s, { logLevel: "info", usb3Supported, notifyError: (m) => notices.push(m) }), notices };
  } catch (error) {
    return { error, notices };
  }
}

const count = (args: string[], flag: string) => args.filter((a) => a === flag).length;

describe("buildBurnArgs over generated settings", () => {
  it("refuses exactly when the boards in use repeat a port or a board address, naming the repeats", () => {
    fc.assert(
      fc.property(settings, fc.boolean(), (s, usb3Supported) => {
        const used = s.boardConfigs.slice(0, s.batchNum);
        const portDups = s.linkType.includes("serial") ? findDuplicates(used.map((b) => b.serial.port)) : [];
        const ipDups = s.linkType.includes("ethernet")
          ? findDuplicates(used.map((b) => b.network.net_board_ip))
          : [];
        const { error, notices } = run(s, usb3Supported);
        if (portDups.length > 0) {
          expect(error).toBeInstanceOf(DuplicateConfigError);
          expect(notices).toEqual([SERIAL_DUPLICATE_MESSAGE + portDups.join(", ")]);
        } else if (ipDups.length > 0) {
          expect(error).toBeInstanceOf(DuplicateConfigError);
          expect(notices).toEqual([BOARD_IP_DUPLICATE_MESSAGE + ipDups.join(", ")]);
        } else {
          expect(error).toBeUndefined();
          expect(notices).toEqual([]);
        }
      }),
    );
  });

  it("gives every per-board list exactly batchNum elements, from boards 1..N in order", () => {
    fc.assert(
      fc.property(settings, (s) => {
        const { args } = run(s, true);
        if (!args) return;
        const used = s.boardConfigs.slice(0, s.batchNum);
        expect(args[args.indexOf("--batch_num") + 1]).toBe(String(s.batchNum));
        for (const flag of PER_BOARD) {
          const at = args.indexOf(flag);
          if (at < 0) continue;
          expect(count(args, flag)).toBe(1);
          expect(args[at + 1].split(",")).toHaveLength(s.batchNum);
        }
        if (args.includes("--serial")) {
          expect(args[args.indexOf("--serial") + 1]).toBe(used.map((b) => b.serial.port).join(","));
        }
        expect(args.includes("--serial")).toBe(s.linkType.includes("serial"));
        expect(args.includes("--board_ip")).toBe(s.linkType.includes("ethernet"));
      }),
    );
  });

  it("adds the optional flags exactly under their conditions", () => {
    fc.assert(
      fc.property(settings, fc.boolean(), (s, usb3Supported) => {
        const { args } = run(s, usb3Supported);
        if (!args) return;
        const fastboot = s.dlMode.includes("fastboot");
        const selected = s.burnSpecifiedPartition
          ? s.specifiedPartitionList.length > 0
          : s.burnSpecifiedDisk || s.backupSpecifiedDisk;
        const fetch = !s.burnSpecifiedPartition && !s.burnSpecifiedDisk && s.backupSpecifiedDisk;
        const expected: [string, boolean][] = [
          ["--backup_part", fastboot && s.partBackup && s.backupPartList.length > 0],
          ["--select_part", fastboot && selected],
          ["--fetch_part", fastboot && fetch],
          ["--erase_scrub", fastboot && s.eraseScrub],
          ["--reboot", s.rebootAfterBurn],
          // The boot check is shown only with reboot on, and a hidden box sends nothing.
          ["--boot_check", s.bootCheck && s.rebootAfterBurn && !s.dlMode.includes("dfu_")],
          ["--usb_port", s.usb3Mode && usb3Supported && s.linkType.includes("usb")],
        ];
        for (const [flag, present] of expected) expect([flag, count(args, flag)]).toEqual([flag, present ? 1 : 0]);
        expect(args.includes("-i")).toBe(Boolean(s.imgFiles[0]?.path));
        if (args.includes("--usb_port")) expect(args[args.indexOf("--usb_port") + 1]).toBe("usb3.0");
      }),
    );
  });
});

describe("findDuplicates", () => {
  it("names each repeated value once, in the order of its second occurrence", () => {
    fc.assert(
      fc.property(fc.array(fc.constantFrom<string>("a", "b", "c", "d", "", "A"), { maxLength: 20 }), (values) => {
        const dups = findDuplicates(values);
        const secondAt = (v: string) => values.indexOf(v, values.indexOf(v) + 1);
        const repeated = [...new Set(values)].filter((v) => secondAt(v) >= 0);
        expect(new Set(dups).size).toBe(dups.length);
        expect([...dups].sort()).toEqual([...repeated].sort());
        expect(dups.map(secondAt)).toEqual([...dups.map(secondAt)].sort((x, y) => x - y));
      }),
    );
  });
});
