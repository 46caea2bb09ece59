// The run the progress window shows, derived from the same events as its boards: when
// the window set it up, when the tool last printed, and how it ended.

import { type BoardProgress, toolNumber } from "./lines";

export interface RunSummary {
  succeeded: number;
  failed: number;
  /** Rows still running when the exit-code line arrived. */
  unfinished: number;
  /** From the run's set-up to its exit-code line, in milliseconds. */
  totalMs: number;
  exitCode: number;
}

export interface RunState {
  /** Counts the runs the window has set up: a new value is a new run. */
  id: number;
  /** Set up, and its exit-code line has not arrived. */
  on: boolean;
  /** Clock readings (performance.now()). */
  startedAt: number;
  lastOutputAt: number;
  endedAt?: number;
  /** Rows of a retry, in the tool's board order; absent for a run of every row. */
  retried?: number[];
  /** Shown from the exit-code line until the next start or a clear. */
  summary?: RunSummary;
}

export const NO_RUN: RunState = { id: 0, on: false, startedAt: 0, lastOutputAt: 0 };

export function startRun(previous: RunState, at: number, retried?: number[]): RunState {
  const run: RunState = { id: previous.id + 1, on: true, startedAt: at, lastOutputAt: at };
  if (retried) run.retried = retried;
  return run;
}

/** A run still waiting for its tool's first line counts its time and silence from `at`. */
export function restartRunClock(run: RunState, at: number): RunState {
  return run.on && run.lastOutputAt === run.startedAt ? { ...run, startedAt: at, lastOutputAt: at } : run;
}

export function summarize(boards: BoardProgress[], totalMs: number, exitCode: number): RunSummary {
  const count = (status: BoardProgress["status"]) => boards.filter((b) => b.status === status).length;
  return {
    succeeded: count("success"),
    failed: count("failed"),
    unfinished: count("running"),
    totalMs,
    exitCode,
  };
}

/** Every row succeeded and the tool said so. */
export function summaryIsSuccess(summary: RunSummary): boolean {
  return summary.failed === 0 && summary.unfinished === 0 && summary.exitCode === 0;
}

/** The tool printed at clock reading `at` (a run's output keeps its watchdog quiet). */
export function noteOutput(run: RunState, at: number): RunState {
  return run.on && run.lastOutputAt !== at ? { ...run, lastOutputAt: at } : run;
}

/**
 * The exit-code line arrived at clock reading `at`: boards of the run that are still
 * running stop their clocks, and the summary is taken. An exit line after the end (of
 * a second tool, say) changes nothing.
 */
export function endRun(
  run: RunState,
  boards: BoardProgress[],
  exitCode: number,
  at: number,
): { run: RunState; boards: BoardProgress[] } {
  if (!run.on) return { run, boards };
  const frozen = boards.map((b) =>
    b.frozenAt === undefined && toolNumber(b) !== null ? { ...b, frozenAt: at } : b,
  );
  return {
    run: {
      ...run,
      on: false,
      lastOutputAt: at,
      endedAt: at,
      summary: summarize(frozen, at - run.startedAt, exitCode),
    },
    boards: frozen,
  };
}

export function clearSummary(run: RunState): RunState {
  if (!run.summary) return run;
  const { summary: _, ...rest } = run;
  return rest;
}

/** Rows a retry would run again: those that failed or did not finish, once the run has ended. */
export function rowsToRetry(run: RunState, boards: BoardProgress[]): number[] {
  if (run.on || run.endedAt === undefined) return [];
  return boards.filter((b) => b.status !== "success").map((b) => b.id);
}
