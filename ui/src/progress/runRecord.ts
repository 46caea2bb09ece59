// What the records backend is told of a run that ended: its boards as the window saw
// them (the same rows as the burn report, with epoch times and the last error line), its
// argument list as sent, its exit code, and the run it retries.

import type { RunBoard, RunToRecord } from "../records/api";
import type { BoardProgress } from "./lines";
import { reportRows } from "./report";

export interface EndedRun {
  /** The window's run counter (RunState.id). */
  id: number;
  /** The boards at the run's end. */
  boards: BoardProgress[];
  args: readonly string[];
  exitCode: number;
  /** A retry of some rows of the run before. */
  retry: boolean;
}

/** The boards of the run (a retry's: the retried ones); `timeOrigin` turns clock readings into epoch ms. */
export function recordBoards(boards: BoardProgress[], args: readonly string[], timeOrigin: number): RunBoard[] {
  const byRow = new Map(boards.map((b) => [b.id, b]));
  const epoch = (at: number | undefined) => (at === undefined ? null : Math.round(timeOrigin + at));
  return reportRows(boards, args, timeOrigin).map((row) => {
    const board = byRow.get(row.board)!;
    return {
      board: row.board,
      port: row.port,
      board_ip: row.board_ip,
      uid: row.uid,
      storage: row.storage,
      result: row.result,
      started_at_ms: epoch(board.startedAt),
      // The report's rule: a finish time only for a board that finished.
      finished_at_ms: row.finished === "" ? null : epoch(board.finishedAt),
      last_error: row.result === "success" ? "" : (board.lastError ?? "").trimEnd(),
    };
  });
}

export function runToRecord(
  run: EndedRun,
  retryOf: string | null,
  timeOrigin: number,
  runId: string | null = null,
): RunToRecord {
  return {
    run_id: runId,
    retry_of: run.retry ? retryOf : null,
    args: [...run.args],
    exit_code: run.exitCode,
    boards: recordBoards(run.boards, run.args, timeOrigin),
  };
}
