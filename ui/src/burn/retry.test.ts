import { restrictToBoards } from "./args";
import { fullRun, planRetry } from "./retry";

const HEAD = ["-V", "info", "-p", "K2", "-d", "fastboot", "--storage_type", "emmc", "--security_type", "secure"];
const SERIAL = [
  ...HEAD, "-l", "serial", "-i", "D:\\img dir", "--batch_num", "4",
  "--baudrate", "921600,115200,9600,57600", "--serial", "COM3,COM5,COM7,COM9", "--reboot", "--boot_check",
];
const ETHERNET = [
  ...HEAD, "-l", "ethernet", "--batch_num", "3",
  "--host_ip", "192.168.1.100,192.168.1.100,192.168.1.101",
  "--netmask", "255.255.255.0,255.255.0.0,255.0.0.0",
  "--gateway", "192.168.1.1,192.168.1.2,192.168.1.3",
  "--board_ip", "192.168.1.10,192.168.1.11,192.168.1.12",
  "--select_part", "boot,system", "--fetch_part",
];
const SERIAL_ETHERNET = [
  "-l", "serial_ethernet", "--batch_num", "2", "--baudrate", "1,2", "--serial", "A,B",
  "--host_ip", "h1,h2", "--netmask", "m1,m2", "--gateway", "g1,g2", "--board_ip", "b1,b2",
];
const USB = [...HEAD, "-l", "usb", "--batch_num", "5", "--usb_port", "usb3.0", "--erase_scrub"];

/** `args` with the values of some flags replaced. */
function withValues(args: string[], values: Record<string, string>): string[] {
  return args.map((a, i) => (i > 0 && args[i - 1] in values ? values[args[i - 1]] : a));
}

describe("restrictToBoards", () => {
  it.each([
    {
      name: "serial: boards 2 and 4",
      args: SERIAL,
      boards: [2, 4],
      want: withValues(SERIAL, { "--batch_num": "2", "--baudrate": "115200,57600", "--serial": "COM5,COM9" }),
    },
    {
      name: "serial: boards given out of order come in board order, once",
      args: SERIAL,
      boards: [4, 1, 4],
      want: withValues(SERIAL, { "--batch_num": "2", "--baudrate": "921600,57600", "--serial": "COM3,COM9" }),
    },
    {
      name: "serial: one board",
      args: SERIAL,
      boards: [3],
      want: withValues(SERIAL, { "--batch_num": "1", "--baudrate": "9600", "--serial": "COM7" }),
    },
    {
      name: "serial: every board is the list as it was",
      args: SERIAL,
      boards: [1, 2, 3, 4],
      want: SERIAL,
    },
    {
      name: "ethernet: all four address lists follow",
      args: ETHERNET,
      boards: [1, 3],
      want: withValues(ETHERNET, {
        "--batch_num": "2",
        "--host_ip": "192.168.1.100,192.168.1.101",
        "--netmask": "255.255.255.0,255.0.0.0",
        "--gateway": "192.168.1.1,192.168.1.3",
        "--board_ip": "192.168.1.10,192.168.1.12",
      }),
    },
    {
      name: "serial and ethernet together",
      args: SERIAL_ETHERNET,
      boards: [2],
      want: withValues(SERIAL_ETHERNET, {
        "--batch_num": "1", "--baudrate": "2", "--serial": "B",
        "--host_ip": "h2", "--netmask": "m2", "--gateway": "g2", "--board_ip": "b2",
      }),
    },
    {
      name: "USB: only the count changes",
      args: USB,
      boards: [2, 5],
      want: withValues(USB, { "--batch_num": "2" }),
    },
    {
      name: "empty ports stay empty entries",
      args: ["-l", "serial", "--batch_num", "3", "--baudrate", "1,2,3", "--serial", ",COM5,"],
      boards: [1, 3],
      want: ["-l", "serial", "--batch_num", "2", "--baudrate", "1,3", "--serial", ","],
    },
    {
      name: "a value that looks like a flag is a value",
      args: ["-i", "--serial", "--batch_num", "2", "--serial", "A,B"],
      boards: [2],
      want: ["-i", "--serial", "--batch_num", "1", "--serial", "B"],
    },
  ])("$name", ({ args, boards, want }) => {
    const before = [...args];
    expect(restrictToBoards(args, boards)).toEqual(want);
    expect(args).toEqual(before);
  });

  it.each([
    { name: "board 0", args: SERIAL, boards: [0, 2], error: "boards out of range 1..4: 0" },
    { name: "a board past the batch", args: SERIAL, boards: [2, 5, 9], error: "boards out of range 1..4: 5, 9" },
    { name: "a fraction", args: USB, boards: [1.5], error: "boards out of range 1..5: 1.5" },
    { name: "no boards", args: USB, boards: [], error: "no boards to restrict to" },
    { name: "no batch number", args: HEAD, boards: [1], error: "the argument list has no valid --batch_num" },
    {
      name: "a list shorter than the batch",
      args: ["--batch_num", "3", "--serial", "A,B"],
      boards: [1],
      error: "--serial holds 2 entries for 3 boards",
    },
  ])("refuses $name", ({ args, boards, error }) => {
    expect(() => restrictToBoards(args, boards)).toThrow(error);
  });
});

describe("planRetry", () => {
  it("maps rows to the tool's boards of the run being retried, also a retry's", () => {
    const first = fullRun(SERIAL);
    expect(first.rows).toEqual([1, 2, 3, 4]);
    const second = planRetry(first, [4, 2]);
    expect(second).toEqual({
      args: withValues(SERIAL, { "--batch_num": "2", "--baudrate": "115200,57600", "--serial": "COM5,COM9" }),
      rows: [2, 4],
    });
    // Row 4 failed again: it is the tool's board 2 of the retry.
    expect(planRetry(second, [4])).toEqual({
      args: withValues(SERIAL, { "--batch_num": "1", "--baudrate": "57600", "--serial": "COM9" }),
      rows: [4],
    });
    expect(() => planRetry(second, [1, 3])).toThrow("boards not in the last run: 1, 3");
  });
});
