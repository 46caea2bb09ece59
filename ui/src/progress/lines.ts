// Pure line processing of the progress window: board progress, results and
// entry types derived from the flashing tool's output lines.

export type BoardStatus = "running" | "success" | "failed";

export interface BoardProgress {
  id: number;
  progress: number;
  status: BoardStatus;
  /**
   * The tool's number for this board in the current run: absent means `id`; null means
   * the board is not part of the run (a retry of other boards).
   */
  tool?: number | null;
  /** Clock readings (performance.now()): the run's set-up for this board, ... */
  startedAt?: number;
  /** ... its last progress line, ... */
  progressAt?: number;
  /** ... its result line, ... */
  finishedAt?: number;
  /** ... and when its elapsed time stopped: the result line, or the run's end. */
  frozenAt?: number;
  /** From its result line, when it carries them. */
  uid?: string;
  storage?: string;
  /** The last error line that named this board (its failed result line when no other did). */
  lastError?: string;
}

export type EntryType = "info" | "warning" | "error" | "progress" | "status";

export interface LogEntry {
  message: string;
  type: EntryType;
}

export const PROGRESS_PATTERN = /Board (\d+) burn progress (\d+\.?\d*)%/i;
// Every progress update of a line, in order: a burst of updates rewritten with CR can
// arrive as one line, and its last update is the current one.
const PROGRESS_PATTERN_ALL = new RegExp(PROGRESS_PATTERN.source, "gi");
export const RESULT_PATTERN =
  /\[Burn thread-\d+\]\[\d{2}:\d{2}:\d{2}\]\s*\[(INFO|ERROR|WARN)\]\s*(?:\S+\.\w+:\d+\s*)?Board-(\d+)\s*(?:\[UID: [^\]]+\]\s*)?(?:\[Storage: [^\]]+\]\s*)?Status:\s*(SUCCESS|FAILED)/i;
export const LEVEL_PATTERN = /\[(INFO|WARNING|ERROR|PROGRESS)\]/i;
const UID_PATTERN = /\[UID: ([^\]]+)\]/;
const STORAGE_PATTERN = /\[Storage: ([^\]]+)\]/;
/** The board an error line speaks of: "Board 2: write failed", "Board-2 ...". */
const ERROR_BOARD_PATTERN = /\bBoard[- ](\d+)\b/i;
/** The runner's last line of a run. */
export const EXIT_PATTERN = /^Process terminated, exit code: (-?\d+)/;

export interface LineOutcome {
  boards: BoardProgress[];
  entry: LogEntry;
  /** The three groups of a result line (level, board, status word). */
  result?: [string, string, string];
  /** The exit code of the runner's exit-code line. */
  exitCode?: number;
}

/** The tool's number of a board in the current run, or null when it is not part of it. */
export function toolNumber(board: BoardProgress): number | null {
  return board.tool === undefined ? board.id : board.tool;
}

function updateBoard(
  boards: BoardProgress[],
  tool: number,
  change: (board: BoardProgress) => Partial<BoardProgress>,
): BoardProgress[] {
  const i = boards.findIndex((b) => toolNumber(b) === tool);
  if (i < 0) return boards;
  const next = boards.slice();
  next[i] = { ...boards[i], ...change(boards[i]) };
  return next;
}

/**
 * Applies one line received at clock reading `at`. `boards` is never mutated; the
 * returned list is the same object when no board changed. Board numbers in the line are
 * the tool's, which differ from the rows' in a retry.
 */
export function processLine(boards: BoardProgress[], line: string, at?: number): LineOutcome {
  let current = boards;

  PROGRESS_PATTERN_ALL.lastIndex = 0;
  for (let progress; (progress = PROGRESS_PATTERN_ALL.exec(line)) !== null; ) {
    const id = parseInt(progress[1], 10);
    const value = parseFloat(progress[2]);
    current = updateBoard(current, id, (b) => {
      const change: Partial<BoardProgress> = { progress: value };
      if (at !== undefined) change.progressAt = at;
      if (value === 1) {
        change.status = "running";
        // A board that starts again runs on its first clock.
        if (b.frozenAt !== undefined) {
          Object.assign(change, { finishedAt: undefined, frozenAt: undefined, lastError: undefined });
        }
      }
      return change;
    });
  }

  const result = RESULT_PATTERN.exec(line);
  if (result) {
    const [matched, level, board, word] = result;
    // Only the word in capitals counts as success; "Success" is a failure.
    const success = word === "SUCCESS";
    current = updateBoard(current, parseInt(board, 10), (b) => {
      const change: Partial<BoardProgress> = { status: success ? "success" : "failed" };
      if (at !== undefined) Object.assign(change, { finishedAt: at, frozenAt: at });
      const uid = UID_PATTERN.exec(matched);
      if (uid) change.uid = uid[1];
      const storage = STORAGE_PATTERN.exec(matched);
      if (storage) change.storage = storage[1];
      if (!success && b.lastError === undefined) change.lastError = line;
      return change;
    });
    return {
      boards: current,
      entry: { message: line, type: success ? "status" : "error" },
      result: [level, board, word],
    };
  }

  const level = LEVEL_PATTERN.exec(line);
  const type = level ? (level[1].toLowerCase() as EntryType) : "info";
  if (type === "error") {
    const named = ERROR_BOARD_PATTERN.exec(line);
    if (named) current = updateBoard(current, parseInt(named[1], 10), () => ({ lastError: line }));
  }
  const exit = EXIT_PATTERN.exec(line);
  const outcome: LineOutcome = { boards: current, entry: { message: line, type } };
  if (exit) outcome.exitCode = parseInt(exit[1], 10);
  return outcome;
}

/**
 * Boards 1..n at 0 % and running, their clocks started at `at`, or null when n is not a
 * positive integer.
 */
export function makeBoards(n: number, at?: number): BoardProgress[] | null {
  if (!Number.isInteger(n) || n <= 0) return null;
  return Array.from({ length: n }, (_, i) => ({
    id: i + 1,
    progress: 0,
    status: "running" as const,
    ...(at === undefined ? {} : { startedAt: at }),
  }));
}

/** Rows of a retry: `rows` (row numbers, in tool order) restart, the others keep theirs. */
export function retryBoards(boards: BoardProgress[], rows: number[], at: number): BoardProgress[] {
  return boards.map((b) => {
    const i = rows.indexOf(b.id);
    if (i < 0) return { ...b, tool: null };
    return { id: b.id, progress: 0, status: "running", tool: i + 1, startedAt: at };
  });
}

/**
 * The boards of the run that have shown nothing yet (running, no progress line) count from
 * `at`; boards outside the run and boards the tool already spoke of keep their clocks.
 */
export function restartUntouchedClocks(boards: BoardProgress[], at: number): BoardProgress[] {
  return boards.map((b) =>
    b.tool !== null && b.status === "running" && b.progressAt === undefined && b.startedAt !== undefined
      ? { ...b, startedAt: at }
      : b,
  );
}

/** Decimal integer of a query or payload value; absent counts as "0". */
export function parseBatchNumber(value: unknown): number {
  if (value === undefined || value === null) return 0;
  return parseInt(String(value), 10);
}

/** The rows of a retry in a refresh payload: a non-empty list of positive integers, else null. */
export function parseRetryRows(value: unknown): number[] | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  return value.every((v) => Number.isInteger(v) && v > 0) ? (value as number[]) : null;
}

/** Rounded percentage text; halves go upward. */
export function percentText(progress: number): string {
  return `${Math.round(progress)}%`;
}
