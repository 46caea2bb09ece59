import type { BoardProgress } from "./lines";
import { fileStamp, localIsoTime } from "./localTime";
import { reportRows } from "./report";
import { logFileText, suggestedLogName } from "./savedLog";

describe("localIsoTime", () => {
  it("writes the local time with the offset of that moment", () => {
    const at = new Date(2025, 2, 1, 14, 5, 9, 700);
    const offset = -at.getTimezoneOffset();
    const sign = offset >= 0 ? "+" : "-";
    const hh = String(Math.floor(Math.abs(offset) / 60)).padStart(2, "0");
    const mm = String(Math.abs(offset) % 60).padStart(2, "0");
    expect(localIsoTime(at.getTime())).toBe(`2025-03-01T14:05:09${sign}${hh}:${mm}`);
    // The text names the same instant, to the second.
    expect(Date.parse(localIsoTime(at.getTime()))).toBe(at.getTime() - 700);
    expect(fileStamp(new Date(2025, 11, 31, 3, 4, 5))).toBe("20251231-030405");
  });
});

describe("reportRows", () => {
  const origin = new Date(2025, 2, 1, 14, 0, 0).getTime();
  const iso = (ms: number) => localIsoTime(origin + ms);
  const boards: BoardProgress[] = [
    { id: 1, progress: 100, status: "success", tool: null, startedAt: 0, finishedAt: 5000, frozenAt: 5000 },
    { id: 2, progress: 100, status: "success", tool: 1, startedAt: 10_000, finishedAt: 22_340, frozenAt: 22_340,
      uid: "0a1b", storage: "emmc" },
    { id: 3, progress: 60, status: "failed", tool: 2, startedAt: 10_000, finishedAt: 14_000, frozenAt: 14_000 },
    { id: 4, progress: 40, status: "running", tool: 3, startedAt: 10_000, frozenAt: 30_000 },
  ];

  it.each([
    {
      name: "serial retry: ports by the tool's numbers, original board numbers",
      args: ["-l", "serial", "--batch_num", "3", "--baudrate", "1,1,1", "--serial", "COM5,COM7,COM9"],
      ports: ["COM5", "COM7", "COM9"],
      addresses: ["", "", ""],
    },
    {
      name: "ethernet: addresses, no ports",
      args: ["-l", "ethernet", "--batch_num", "3", "--board_ip", "10.0.0.2,10.0.0.3,10.0.0.4"],
      ports: ["", "", ""],
      addresses: ["10.0.0.2", "10.0.0.3", "10.0.0.4"],
    },
    { name: "USB: neither", args: ["-l", "usb", "--batch_num", "3"], ports: ["", "", ""], addresses: ["", "", ""] },
  ])("$name", ({ args, ports, addresses }) => {
    expect(reportRows(boards, args, origin)).toEqual([
      { board: 2, port: ports[0], board_ip: addresses[0], uid: "0a1b", storage: "emmc", result: "success",
        started: iso(10_000), finished: iso(22_340), seconds: "12.3" },
      // No UID or storage in the result line: empty.
      { board: 3, port: ports[1], board_ip: addresses[1], uid: "", storage: "", result: "failed",
        started: iso(10_000), finished: iso(14_000), seconds: "4.0" },
      // Stopped by the run's end, not finished.
      { board: 4, port: ports[2], board_ip: addresses[2], uid: "", storage: "", result: "unfinished",
        started: iso(10_000), finished: "", seconds: "" },
    ]);
  });

  it("carries the work order, each slot's serial by its row and the reworks", () => {
    const work = { workOrder: "WO-7", serials: { 2: "SN-2", 4: "SN-4" }, reworked: new Set([4]) };
    const rows = reportRows(boards, ["-l", "usb", "--batch_num", "3"], origin, work);
    expect(rows.map((r) => [r.board, r.work_order, r.board_serial, r.rework])).toEqual([
      [2, "WO-7", "SN-2", "0"],
      [3, "WO-7", "", "0"],
      [4, "WO-7", "SN-4", "1"],
    ]);
  });
});

describe("saved log", () => {
  it.each([
    [[], ""],
    [["a\n", "b\r\n", "c\r", "d"], "a\nb\nc\nd\n"],
    // Only the terminator changes: a burst keeps its inner CRs, an empty line stays.
    [["Board 1 burn progress 5%\rBoard 1 burn progress 6%\n", "\n", "中文\r\n"],
      "Board 1 burn progress 5%\rBoard 1 burn progress 6%\n\n中文\n"],
    [["x\n\n"], "x\n\n"],
  ])("%j is written as %j", (messages, text) => expect(logFileText(messages)).toBe(text));

  it("suggests a name after the local time", () => {
    expect(suggestedLogName(new Date(2025, 0, 2, 3, 4, 5))).toBe("quarn-log-20250102-030405.txt");
  });
});
