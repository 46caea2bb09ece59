// The rows of a run's burn report (the backend writes the CSV file): one per board of
// the run, with its row number, its port and address from the run's arguments, its UID
// and storage from its result line, and its clock readings as local times.

import { argValue } from "../burn/args";
import { type BoardProgress, toolNumber } from "./lines";
import { localIsoTime } from "./localTime";

export interface ReportRow {
  board: number;
  port: string;
  board_ip: string;
  uid: string;
  storage: string;
  result: "success" | "failed" | "unfinished";
  started: string;
  finished: string;
  seconds: string;
  work_order?: string;
  board_serial?: string;
  rework?: string;
}

/** What the station worked on in the run: its work order and each slot's serial. */
export interface RunWork {
  workOrder: string;
  serials: Record<number, string>;
  /** Slots whose rework the operator confirmed. */
  reworked: ReadonlySet<number>;
}

function perBoard(args: readonly string[], flag: string): string[] {
  const value = argValue(args, flag);
  return value === undefined ? [] : value.split(",");
}

/**
 * Rows of the boards of the run (a retry's report holds the retried boards only).
 * `args` is the run's argument list; `timeOrigin` turns clock readings into epoch
 * milliseconds (performance.timeOrigin in the window).
 */
export function reportRows(
  boards: BoardProgress[],
  args: readonly string[],
  timeOrigin: number,
  work?: RunWork,
): ReportRow[] {
  const ports = perBoard(args, "--serial");
  const addresses = perBoard(args, "--board_ip");
  const time = (at: number | undefined) => (at === undefined ? "" : localIsoTime(timeOrigin + at));
  const rows: ReportRow[] = [];
  for (const b of boards) {
    const tool = toolNumber(b);
    if (tool === null) continue;
    const finished = b.finishedAt !== undefined && b.status !== "running";
    rows.push({
      board: b.id,
      port: ports[tool - 1] ?? "",
      board_ip: addresses[tool - 1] ?? "",
      uid: b.uid ?? "",
      storage: b.storage ?? "",
      result: b.status === "running" ? "unfinished" : b.status,
      started: time(b.startedAt),
      finished: finished ? time(b.finishedAt) : "",
      seconds:
        finished && b.startedAt !== undefined ? ((b.finishedAt! - b.startedAt) / 1000).toFixed(1) : "",
      ...(work
        ? {
            work_order: work.workOrder,
            board_serial: work.serials[b.id] ?? "",
            rework: work.reworked.has(b.id) ? "1" : "0",
          }
        : {}),
    });
  }
  return rows;
}
