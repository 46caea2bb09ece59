// Retrying the failed boards of the last run: the run's argument list as it was sent,
// restricted to those boards. Board rows keep their numbers; the tool numbers the boards
// of each run 1..k, so a run remembers which row each of its boards is.

import { argValue, restrictToBoards } from "./args";

export interface RunRecord {
  /** The argument list exactly as `run_quarn` got it. */
  args: string[];
  /** The row of each board of the run: rows[i] is the tool's board i + 1. */
  rows: number[];
}

/** A run of every board of `args`: rows 1..N. */
export function fullRun(args: string[]): RunRecord {
  const n = Number(argValue(args, "--batch_num"));
  const count = Number.isInteger(n) && n > 0 ? n : 0;
  return { args, rows: Array.from({ length: count }, (_, i) => i + 1) };
}

/**
 * The run that retries `rows` of `last`: its arguments and its rows in the tool's board
 * order (row order). Throws when a row was not part of `last`.
 */
export function planRetry(last: RunRecord, rows: readonly number[]): RunRecord {
  const missing = rows.filter((r) => !last.rows.includes(r));
  if (missing.length > 0) throw new Error(`boards not in the last run: ${missing.join(", ")}`);
  const tools = [...new Set(rows)].map((r) => last.rows.indexOf(r) + 1).sort((a, b) => a - b);
  return { args: restrictToBoards(last.args, tools), rows: tools.map((t) => last.rows[t - 1]) };
}

// The last run the main window started, and whether a retry is starting or running: the
// progress window shows that run, and "Start Burn" waits while a retry runs.
let lastRun: RunRecord | null = null;
let retrying = false;
const watchers = new Set<() => void>();

export function rememberRun(run: RunRecord): void {
  lastRun = run;
}

export function lastRunRecord(): RunRecord | null {
  return lastRun;
}

export function isRetrying(): boolean {
  return retrying;
}

export function setRetrying(on: boolean): void {
  if (retrying === on) return;
  retrying = on;
  watchers.forEach((w) => w());
}

/** For useSyncExternalStore. */
export function watchRetrying(watcher: () => void): () => void {
  watchers.add(watcher);
  return () => watchers.delete(watcher);
}
