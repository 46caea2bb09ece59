import { describe, expect, it, vi } from "vitest";
import {
  BOARD_IP_DUPLICATE_MESSAGE,
  SERIAL_DUPLICATE_MESSAGE,
  buildBurnArgs,
  findDuplicates,
} from "./args";
import { type BurnModel, applyChange, syncBoardCount, updateBoard } from "./rules";
import { type BurnSettings, createBoardConfig, createDefaultSettings } from "./settings";
import { loadedModel, testEnv } from "./testConfig";

const env = testEnv();

function build(m: BurnModel, logLevel = "info") {
  const notifyError = vi.fn();
  const args = buildBurnArgs(m.settings, {
    logLevel,
    usb3Supported: m.lists.usb3Supported,
    notifyError,
  });
  return { args: args.join(" "), notifyError };
}

/** Two boards on the given ports and baud rates, as the page sets them. */
function withSerialBoards(m: BurnModel, ports: [string, number][]): BurnModel {
  let boards = syncBoardCount(m.settings.boardConfigs, ports.length, []);
  ports.forEach(([port, baudrate], i) => {
    boards = updateBoard(boards, i, { serial: { port, baudrate } });
  });
  return applyChange(m, { batchNum: ports.length, boardConfigs: boards }, env);
}

describe("buildBurnArgs: the worked examples, driven through the page's rules", () => {
  const images = { imgFiles: [{ path: "D:\\images\\k2", name: "k2" }] };

  it.each<[string, () => BurnModel, string, string]>([
    [
      "1 first start, K2, image chosen",
      () => applyChange(loadedModel(), images, env),
      "info",
      "-V info -p K2 -l usb -d fastboot --storage_type emmc --security_type secure -i D:\\images\\k2 --batch_num 1 --reboot",
    ],
    [
      "2 TVLK2 serial, two boards, boot check ticked again",
      () => {
        let m = applyChange(loadedModel(images), { productType: "TVLK2" }, env);
        m = applyChange(m, { linkType: "serial" }, env);
        m = withSerialBoards(m, [
          ["COM5", 921600],
          ["COM7", 115200],
        ]);
        m = applyChange(m, { rebootAfterBurn: true }, env);
        return applyChange(m, { bootCheck: true }, env);
      },
      "debug",
      "-V debug -p TVLK2 -l serial -d xmodem_xmodem --storage_type emmc --security_type secure -i D:\\images\\k2 --batch_num 2 --baudrate 921600,115200 --serial COM5,COM7 --reboot --boot_check",
    ],
    [
      "3 ethernet, three boards added one at a time, reboot unticked",
      () => {
        let m = applyChange(loadedModel(images), { linkType: "ethernet" }, env);
        for (const n of [2, 3]) {
          m = applyChange(
            m,
            { batchNum: n, boardConfigs: syncBoardCount(m.settings.boardConfigs, n, []) },
            env,
          );
        }
        return applyChange(m, { rebootAfterBurn: false }, env);
      },
      "info",
      "-V info -p K2 -l ethernet -d fastboot --storage_type emmc --security_type secure -i D:\\images\\k2 --batch_num 3 --host_ip 192.168.1.100,192.168.1.100,192.168.1.100 --netmask 255.255.255.0,255.255.255.0,255.255.255.0 --gateway 192.168.1.1,192.168.1.1,192.168.1.1 --board_ip 192.168.1.10,192.168.1.11,192.168.1.12",
    ],
    [
      "4 TVLM300, ufs, backup of two areas, USB 3.0",
      () => {
        let m = applyChange(loadedModel({ imgFiles: [{ path: "E:\\pkg\\m300" }] }), { productType: "TVLM300" }, env);
        m = applyChange(m, { storageType: "ufs" }, env);
        m = applyChange(m, { backupSpecifiedDisk: true }, env);
        m = applyChange(m, { specifiedDiskList: ["miniboot_flash", "ufs"] }, env);
        return applyChange(m, { usb3Mode: true }, env);
      },
      "info",
      "-V info -p TVLM300 -l usb -d fastboot --storage_type ufs --security_type secure -i E:\\pkg\\m300 --batch_num 1 --select_part miniboot_flash,ufs --fetch_part --usb_port usb3.0",
    ],
    [
      "5 K2 partition backup, erase and reboot",
      () => {
        let m = applyChange(loadedModel(images), { partBackup: true }, env);
        m = applyChange(m, { backupPartList: ["system", "app"] }, env);
        return applyChange(m, { eraseScrub: true }, env);
      },
      "info",
      "-V info -p K2 -l usb -d fastboot --storage_type emmc --security_type secure -i D:\\images\\k2 --batch_num 1 --backup_part system,app --erase_scrub --reboot",
    ],
  ])("example %s", (_name, scenario, level, expected) => {
    const { args, notifyError } = build(scenario(), level);
    expect(args).toBe(expected);
    expect(notifyError).not.toHaveBeenCalled();
  });

  it("example 6: two serial boards on COM5 fail with the fixed message", () => {
    let m = applyChange(loadedModel(images), { linkType: "serial" }, env);
    m = withSerialBoards(m, [
      ["COM5", 115200],
      ["COM5", 115200],
    ]);
    const notifyError = vi.fn();
    expect(() =>
      buildBurnArgs(m.settings, { logLevel: "info", usb3Supported: false, notifyError }),
    ).toThrow("串口配置重复: COM5");
    expect(notifyError).toHaveBeenCalledExactlyOnceWith("串口配置重复: COM5");
  });
});

function record(patch: Partial<BurnSettings>): BurnSettings {
  return { ...createDefaultSettings(), imgFiles: [{ path: "/img" }], ...patch };
}

function boards(...fields: { port?: string; ip?: string; host?: string }[]) {
  return fields.map((f, i) => {
    const b = createBoardConfig(i);
    b.serial.port = f.port ?? "";
    if (f.ip !== undefined) b.network.net_board_ip = f.ip;
    if (f.host !== undefined) b.network.net_host_ip = f.host;
    return b;
  });
}

/** The arguments after "--batch_num N". */
function tail(s: BurnSettings, usb3Supported = true): string[] {
  const args = buildBurnArgs(s, { logLevel: "info", usb3Supported, notifyError: () => {} });
  return args.slice(args.indexOf("--batch_num") + 2);
}

describe("buildBurnArgs: edge cases", () => {
  it.each<[string, Partial<BurnSettings>, string[]]>([
    ["burn area with nothing ticked", { burnSpecifiedDisk: true, rebootAfterBurn: false }, ["--select_part", ""]],
    [
      "backup area with nothing ticked",
      { backupSpecifiedDisk: true, rebootAfterBurn: false },
      ["--select_part", "", "--fetch_part"],
    ],
    [
      "burn partition with nothing ticked sends nothing, area cases not looked at",
      { burnSpecifiedPartition: true, burnSpecifiedDisk: true, specifiedDiskList: ["ufs"], rebootAfterBurn: false },
      [],
    ],
    [
      "burn partition wins over areas",
      { burnSpecifiedPartition: true, specifiedPartitionList: ["boot", "system"], burnSpecifiedDisk: true, rebootAfterBurn: false },
      ["--select_part", "boot,system"],
    ],
    ["partition backup with nothing ticked", { partBackup: true, rebootAfterBurn: false }, []],
    [
      "a mode without fastboot drops backup, selection and erase",
      {
        dlMode: "xmodem_xmodem",
        partBackup: true,
        backupPartList: ["a"],
        burnSpecifiedDisk: true,
        eraseScrub: true,
        rebootAfterBurn: false,
      },
      [],
    ],
    [
      "xmodem_fastboot counts as fastboot",
      { dlMode: "xmodem_fastboot", eraseScrub: true, rebootAfterBurn: false },
      ["--erase_scrub"],
    ],
    ["dfu_fastboot drops boot check, keeps reboot", { dlMode: "dfu_fastboot", bootCheck: true }, ["--reboot"]],
    ["boot check hidden while reboot is off is not sent", { bootCheck: true, rebootAfterBurn: false }, []],
    ["boot check hidden while the mode is empty is not sent", { dlMode: "", bootCheck: true }, ["--reboot"]],
    ["boot check shown is sent", { bootCheck: true }, ["--reboot", "--boot_check"]],
    [
      "USB 3.0 hidden on a link without usb is not sent",
      { linkType: "ethernet", usb3Mode: true, rebootAfterBurn: false },
      ["--host_ip", "192.168.1.100", "--netmask", "255.255.255.0", "--gateway", "192.168.1.1", "--board_ip", "192.168.1.10"],
    ],
    ["USB 3.0 on a combined link", { linkType: "serial_usb", usb3Mode: true, rebootAfterBurn: false, boardConfigs: boards({ port: "/dev/ttyUSB0" }) }, ["--baudrate", "115200", "--serial", "/dev/ttyUSB0", "--usb_port", "usb3.0"]],
  ])("%s", (_name, patch, expected) => {
    expect(tail(record(patch))).toEqual(expected);
  });

  it("USB 3.0 is not sent when the product does not allow it", () => {
    expect(tail(record({ usb3Mode: true, rebootAfterBurn: false }), false)).toEqual([]);
  });

  it("takes only the first image path and leaves paths with blanks whole", () => {
    const args = buildBurnArgs(
      record({ imgFiles: [{ path: "/home/u/my images" }, { path: "/second" }] }),
      { logLevel: "info", usb3Supported: false, notifyError: () => {} },
    );
    expect(args.slice(12, 14)).toEqual(["-i", "/home/u/my images"]);
    expect(args).not.toContain("/second");
  });

  it("omits -i when there is no image or the first path is empty", () => {
    for (const imgFiles of [[], [{ path: "" }, { path: "/x" }]]) {
      expect(buildBurnArgs(record({ imgFiles }), { logLevel: "info", usb3Supported: false, notifyError: () => {} }))
        .not.toContain("-i");
    }
  });

  it("uses only the first batchNum boards, also for the duplicate check", () => {
    const s = record({
      linkType: "serial",
      batchNum: 2,
      boardConfigs: boards({ port: "COM1" }, { port: "COM2" }, { port: "COM1" }),
      rebootAfterBurn: false,
    });
    expect(tail(s)).toEqual(["--baudrate", "115200,115200", "--serial", "COM1,COM2"]);
  });

  it("fails without a message when the stored board list is shorter than the batch", () => {
    const notifyError = vi.fn();
    const s = record({ linkType: "serial", batchNum: 3, boardConfigs: boards({ port: "A" }) });
    expect(() => buildBurnArgs(s, { logLevel: "info", usb3Supported: false, notifyError })).toThrow();
    expect(notifyError).not.toHaveBeenCalled();
  });

  it.each<[string, Partial<BurnSettings>, string | null]>([
    ["empty ports are equal", { linkType: "serial", boardConfigs: boards({}, {}) }, SERIAL_DUPLICATE_MESSAGE],
    ["COM5 and com5 differ", { linkType: "serial", boardConfigs: boards({ port: "COM5" }, { port: "com5" }) }, null],
    [
      "repeats listed in the order of their second occurrence",
      { linkType: "serial", batchNum: 4, boardConfigs: boards({ port: "COM6" }, { port: "COM5" }, { port: "COM5" }, { port: "COM6" }) },
      "串口配置重复: COM5, COM6",
    ],
    [
      "board addresses",
      { linkType: "ethernet", batchNum: 3, boardConfigs: boards({ ip: "10.0.0.2" }, { ip: "10.0.0.3" }, { ip: "10.0.0.2" }) },
      "板子IP地址重复: 10.0.0.2",
    ],
    [
      "serial checked first; only one message",
      { linkType: "serial_ethernet", boardConfigs: boards({ port: "X", ip: "1" }, { port: "X", ip: "1" }) },
      "串口配置重复: X",
    ],
    ["host addresses are not checked", { linkType: "ethernet", boardConfigs: boards({ host: "h" }, { host: "h" }) }, null],
  ])("duplicates: %s", (_name, patch, message) => {
    const notifyError = vi.fn();
    const s = record({ batchNum: 2, ...patch });
    const run = () => buildBurnArgs(s, { logLevel: "info", usb3Supported: false, notifyError });
    if (message === null) {
      expect(run).not.toThrow();
      expect(notifyError).not.toHaveBeenCalled();
    } else {
      expect(run).toThrow(message);
      expect(notifyError).toHaveBeenCalledExactlyOnceWith(message);
    }
  });

  it("serial message text is the fixed one with the ports", () => {
    expect(BOARD_IP_DUPLICATE_MESSAGE).toBe("板子IP地址重复: ");
    expect(SERIAL_DUPLICATE_MESSAGE).toBe("串口配置重复: ");
  });
});

describe("findDuplicates", () => {
  it.each<[string[], string[]]>([
    [[], []],
    [["a", "b", "c"], []],
    [["", ""], [""]],
    [["COM5", "com5"], []],
    [["COM5", "COM6", "COM5", "COM6"], ["COM5", "COM6"]],
    [["b", "a", "a", "b", "a", "b"], ["a", "b"]],
    [["x", "x", "x"], ["x"]],
  ])("%j -> %j", (values, expected) => {
    expect(findDuplicates(values)).toEqual(expected);
  });
});
