// Clock rules of the progress window: elapsed times and the progress watchdog. Every
// reading comes from the page's monotonic clock (performance.now()), never from the
// tool's timestamps.

import { type BoardProgress, toolNumber } from "./lines";
import type { RunState } from "./run";

/** "m:ss", or "h:mm:ss" from an hour on; whole seconds, rounded down. */
export function formatElapsed(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const seconds = total % 60;
  const minutes = Math.floor(total / 60) % 60;
  const hours = Math.floor(total / 3600);
  const ss = String(seconds).padStart(2, "0");
  if (hours === 0) return `${minutes}:${ss}`;
  return `${hours}:${String(minutes).padStart(2, "0")}:${ss}`;
}

/** A board's elapsed time at `now`: frozen by its result or the run's end; null before a run. */
export function boardElapsedMs(board: BoardProgress, now: number): number | null {
  if (board.startedAt === undefined) return null;
  return (board.frozenAt ?? now) - board.startedAt;
}

/**
 * A running board of the run on (`runOn`) that has had no progress line for the watchdog
 * time (counted from the run's set-up before its first one). 0 turns the watchdog off.
 */
export function boardStalled(board: BoardProgress, runOn: boolean, now: number, watchdogMs: number): boolean {
  if (watchdogMs <= 0 || !runOn || board.status !== "running" || toolNumber(board) === null) return false;
  const since = board.progressAt ?? board.startedAt;
  return since !== undefined && now - since >= watchdogMs;
}

/** The tool has printed nothing at all for the watchdog time while the run is on. */
export function toolSilent(run: RunState, now: number, watchdogMs: number): boolean {
  return watchdogMs > 0 && run.on && now - run.lastOutputAt >= watchdogMs;
}
