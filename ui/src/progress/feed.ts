// Everything the progress window receives goes through one ordered queue:
// lines, board re-initialisations and clears are applied strictly in arrival
// order, in batches, one per animation frame, so a flood of output never
// blocks the window and no line is skipped.
//
// A batch's time budget is a share of the time since the previous batch, so
// slow frames apply more lines, never fewer: the feed's throughput does not
// fall with the frame rate, and a backlog is worked off within a few frames.
// The budget has a ceiling, so a frame always follows within a bounded time.
// Every batch ends with the newest applied lines drawn; lines still queued
// are drawn by the next frames, and every line ends up in the list.

import {
  type BoardProgress,
  type LogEntry,
  makeBoards,
  processLine,
  restartUntouchedClocks,
  retryBoards,
} from "./lines";
import { clearSummary, endRun, NO_RUN, noteOutput, restartRunClock, type RunState, startRun } from "./run";

export interface LogRecord extends LogEntry {
  /** Stable key for rendering. */
  key: number;
  /** Lower-cased message, filled on the first search that needs it. */
  lower?: string;
}

type Op =
  | { kind: "line"; line: string }
  | { kind: "init"; n: number }
  | { kind: "retry"; rows: number[]; separator: string }
  | { kind: "toolStart" }
  | { kind: "clear" };

export interface FeedLog {
  info(...values: unknown[]): void;
  error(...values: unknown[]): void;
}

export interface FeedOptions {
  /** Runs `task` soon (an animation frame in the window). */
  schedule: (task: () => void) => void;
  /** Share of the time since the previous batch that a batch may work. */
  share?: number;
  /** Least milliseconds of work allowed per batch, however recent the previous one. */
  minBudgetMs?: number;
  /** Most milliseconds of work per batch, so the next frame is never held up long. */
  maxBudgetMs?: number;
  now?: () => number;
  log: FeedLog;
  /** Called once after each batch that changed something. */
  onChange: () => void;
}

export const DEFAULT_SHARE = 0.5;
export const MIN_BUDGET_MS = 8;
// With the script that brought the lines and the drawing, a frame of a flood stays
// within a quarter of a second.
export const MAX_BUDGET_MS = 60;

/** The work budget of a batch that starts `sinceMs` after the previous one. */
export function batchBudget(
  sinceMs: number,
  share = DEFAULT_SHARE,
  minMs = MIN_BUDGET_MS,
  maxMs = MAX_BUDGET_MS,
): number {
  return Math.min(maxMs, Math.max(minMs, sinceMs * share));
}

export class LogFeed {
  boards: BoardProgress[] = [];
  /** The run on show: its clock, its end and its summary. */
  runState: RunState = NO_RUN;
  entries: LogRecord[] = [];
  /** Bumped whenever `entries` is replaced (a clear). */
  epoch = 0;

  private queue: Op[] = [];
  private head = 0;
  private scheduled = false;
  private nextKey = 0;
  /** Start of the previous batch; null before the first. */
  private lastBatchAt: number | null = null;
  private readonly now: () => number;

  constructor(private readonly options: FeedOptions) {
    this.now = options.now ?? (() => performance.now());
  }

  pushLine(line: string): void {
    this.enqueue({ kind: "line", line });
  }

  initBoards(n: number): void {
    this.enqueue({ kind: "init", n });
  }

  /**
   * Sets up a retry of `rows` (row numbers, in the tool's board order): only they
   * restart, and `separator` is added to the log.
   */
  retryBoards(rows: number[], separator: string): void {
    this.enqueue({ kind: "retry", rows, separator });
  }

  /**
   * The tool is being started (the serial prompt, if any, is answered): the run's boards
   * that have shown nothing yet count from now, as the records do, and the time spent at
   * the prompt is neither a board's time nor a silent tool's.
   */
  toolStarting(): void {
    this.enqueue({ kind: "toolStart" });
  }

  clear(): void {
    this.enqueue({ kind: "clear" });
  }

  get pending(): number {
    return this.queue.length - this.head;
  }

  /** Applies every queued operation at once (tests, and before closing). */
  drainAll(): void {
    this.run(Number.POSITIVE_INFINITY);
  }

  private enqueue(op: Op): void {
    this.queue.push(op);
    if (!this.scheduled) {
      this.scheduled = true;
      this.options.schedule(() => this.batch());
    }
  }

  private batch(): void {
    this.scheduled = false;
    const start = this.now();
    const { share, minBudgetMs, maxBudgetMs } = this.options;
    const budget =
      this.lastBatchAt === null
        ? (minBudgetMs ?? MIN_BUDGET_MS)
        : batchBudget(start - this.lastBatchAt, share, minBudgetMs, maxBudgetMs);
    this.lastBatchAt = start;
    this.run(budget, start);
    if (this.pending > 0 && !this.scheduled) {
      this.scheduled = true;
      this.options.schedule(() => this.batch());
    }
  }

  private run(budgetMs: number, start = this.now()): void {
    if (this.pending === 0) return;
    let boards = this.boards;
    let entries = this.entries;
    let run = this.runState;
    let printed = false;
    let n = 0;
    while (this.head < this.queue.length) {
      const op = this.queue[this.head++];
      if (op.kind === "line") {
        const outcome = processLine(boards, op.line, start);
        if (outcome.result) this.options.log.info("Result:", ...outcome.result);
        boards = outcome.boards;
        printed = true;
        if (outcome.exitCode !== undefined) ({ run, boards } = endRun(run, boards, outcome.exitCode, start));
        entries.push({
          message: outcome.entry.message,
          type: outcome.entry.type,
          key: this.nextKey++,
          lower: undefined,
        });
      } else if (op.kind === "init") {
        const fresh = makeBoards(op.n, start);
        if (fresh) {
          boards = fresh;
          run = startRun(run, start);
        } else this.options.log.error("initBoards: batchNum must be a positive integer");
      } else if (op.kind === "retry") {
        boards = retryBoards(boards, op.rows, start);
        run = startRun(run, start, op.rows);
        entries.push({ message: op.separator, type: "status", key: this.nextKey++, lower: undefined });
      } else if (op.kind === "toolStart") {
        boards = restartUntouchedClocks(boards, start);
        run = restartRunClock(run, start);
      } else {
        entries = [];
        this.epoch++;
        run = clearSummary(run);
      }
      // Reading the clock is not free: look at it every 256 operations.
      if ((++n & 255) === 0 && this.now() - start >= budgetMs) break;
    }
    if (this.head === this.queue.length) {
      this.queue = [];
      this.head = 0;
    } else if (this.head > 65536) {
      this.queue = this.queue.slice(this.head);
      this.head = 0;
    }
    this.boards = boards;
    this.entries = entries;
    this.runState = printed ? noteOutput(run, start) : run;
    this.options.onChange();
  }
}

/**
 * Incremental filter over a growing entry list: while the search text and
 * the list stay the same, only newly appended entries are examined. A scan
 * may be cut into slices of a time budget; `pending` then says that older
 * entries still wait to be examined.
 */
export class EntryFilter {
  private search = "";
  private epoch = -1;
  private scanned = 0;
  private result: LogRecord[] = [];

  constructor(private readonly now: () => number = () => performance.now()) {}

  /** True while the last apply() left entries unexamined. */
  pending = false;

  apply(entries: LogRecord[], epoch: number, search: string, budgetMs = Infinity): LogRecord[] {
    this.pending = false;
    if (search === "") return entries;
    const needle = search.toLowerCase();
    if (epoch !== this.epoch || this.scanned > entries.length) {
      this.restart(search, epoch);
    } else if (search !== this.search) {
      const previous = this.search.toLowerCase();
      if (previous !== "" && needle.includes(previous)) {
        // Typing on: every match of the longer text is among the current ones.
        this.result = this.result.filter((e) => e.lower!.includes(needle));
        this.search = search;
      } else {
        this.restart(search, epoch);
      }
    }
    const start = this.now();
    let i = this.scanned;
    for (; i < entries.length; i++) {
      const e = entries[i];
      const lower = e.lower ?? (e.lower = e.message.toLowerCase());
      if (lower.includes(needle)) this.result.push(e);
      if ((i & 1023) === 1023 && this.now() - start >= budgetMs) {
        i++;
        break;
      }
    }
    this.scanned = i;
    this.pending = i < entries.length;
    // The same array may come back longer: callers re-render on the feed's
    // onChange, not on the array's identity.
    return this.result;
  }

  private restart(search: string, epoch: number): void {
    this.search = search;
    this.epoch = epoch;
    this.scanned = 0;
    this.result = [];
  }
}
