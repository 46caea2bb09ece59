// Work orders, scanned board serials and yield: the shapes the backend answers and the
// calls that ask for them. Members keep the backend's snake case.

import { invoke } from "../host";
import { Commands } from "../host/commands";

/**
 * Counts over a set of records. passed / failed count attempts; boards counts the boards
 * first tried in the set and first_pass those whose first attempt succeeded (the rule is
 * the backend's, records/station_yield.h); fpy = first_pass / boards, null without boards.
 */
export interface YieldCounts {
  passed: number;
  failed: number;
  boards: number;
  first_pass: number;
  fpy: number | null;
}

export interface StationYield {
  shift: YieldCounts & { since: string };
  today: YieldCounts & { since: string };
  work_order: (YieldCounts & { work_order: string }) | null;
}

export interface SerialEntry {
  /** The slot, 1-based. */
  board: number;
  serial: string;
  /** The operator confirmed flashing a board that already has a successful record. */
  rework: boolean;
}

export type SerialProblem = "empty" | "too_long" | "control" | "duplicate" | "done_before";

export interface SerialVerdict {
  board: number;
  serial: string;
  problem: SerialProblem | null;
  before: { station: string; finished_at: string; source: "station" | "central" } | null;
}

export interface SerialChecks {
  ok: boolean;
  central: "none" | "ok" | "unreachable";
  central_error: string | null;
  boards: SerialVerdict[];
}

export interface LineStation {
  station: string;
  last_started_at: string | null;
  last_finished_at: string | null;
  last_result: string | null;
  work_order: string | null;
  shift: YieldCounts;
  waiting: number | null;
  seen_at: string | null;
  online: boolean;
}

export interface LineRun {
  run_id: string;
  started_at: string | null;
  finished_at: string | null;
  work_order: string | null;
  retry: boolean;
  boards: { board: number; result: string; uid: string; board_serial: string | null; rework: boolean }[];
}

export interface WorkOrderTotals extends YieldCounts {
  work_order: string;
  stations: number;
  first_started_at?: string | null;
  last_finished_at?: string | null;
}

export interface LineView {
  /** null: this station only (no central database is set, or it did not answer). */
  central: "none" | "ok" | "unreachable";
  central_error: string | null;
  this_station: string;
  shift_since: string;
  stations: LineStation[];
  work_order: WorkOrderTotals | null;
  runs: LineRun[] | null;
}

/** The longest serial the backend takes, in characters. */
export const MAX_SERIAL_CHARACTERS = 64;

export function getStationYield(workOrder: string, shiftStarts: string[]): Promise<StationYield> {
  return invoke(Commands.getStationYield, { workOrder: workOrder || null, shiftStarts });
}

export function checkBoardSerials(boards: SerialEntry[]): Promise<SerialChecks> {
  return invoke(Commands.checkBoardSerials, { boards });
}

export function getLineView(shiftStarts: string[], workOrder: string, station: string): Promise<LineView> {
  return invoke(Commands.getLineView, { shiftStarts, workOrder: workOrder || null, station: station || null });
}
