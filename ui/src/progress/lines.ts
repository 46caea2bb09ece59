// Pure line processing of the progress window: board progress, results and
// entry types derived from the flashing tool's output lines.

export type BoardStatus = "running" | "success" | "failed";

export interface BoardProgress {
  id: number;
  progress: number;
  status: BoardStatus;
}

export type EntryType = "info" | "warning" | "error" | "progress" | "status";

export interface LogEntry {
  message: string;
  type: EntryType;
}

export const PROGRESS_PATTERN = /Board (\d+) burn progress (\d+\.?\d*)%/i;
export const RESULT_PATTERN =
  /\[Burn thread-\d+\]\[\d{2}:\d{2}:\d{2}\]\s*\[(INFO|ERROR|WARN)\]\s*(?:\S+\.\w+:\d+\s*)?Board-(\d+)\s*(?:\[UID: [^\]]+\]\s*)?(?:\[Storage: [^\]]+\]\s*)?Status:\s*(SUCCESS|FAILED)/i;
export const LEVEL_PATTERN = /\[(INFO|WARNING|ERROR|PROGRESS)\]/i;

export interface LineOutcome {
  boards: BoardProgress[];
  entry: LogEntry;
  /** The three groups of a result line (level, board, status word). */
  result?: [string, string, string];
}

function updateBoard(
  boards: BoardProgress[],
  id: number,
  change: Partial<BoardProgress>,
): BoardProgress[] {
  const i = boards.findIndex((b) => b.id === id);
  if (i < 0) return boards;
  const next = boards.slice();
  next[i] = { ...boards[i], ...change };
  return next;
}

/**
 * Applies one line. `boards` is never mutated; the returned list is the same
 * object when no board changed.
 */
export function processLine(boards: BoardProgress[], line: string): LineOutcome {
  let current = boards;

  const progress = PROGRESS_PATTERN.exec(line);
  if (progress) {
    const id = parseInt(progress[1], 10);
    const value = parseFloat(progress[2]);
    current = updateBoard(
      current,
      id,
      value === 1 ? { progress: value, status: "running" } : { progress: value },
    );
  }

  const result = RESULT_PATTERN.exec(line);
  if (result) {
    const [, level, board, word] = result;
    // Only the word in capitals counts as success; "Success" is a failure.
    const success = word === "SUCCESS";
    current = updateBoard(current, parseInt(board, 10), {
      status: success ? "success" : "failed",
    });
    return {
      boards: current,
      entry: { message: line, type: success ? "status" : "error" },
      result: [level, board, word],
    };
  }

  const level = LEVEL_PATTERN.exec(line);
  const type = level ? (level[1].toLowerCase() as EntryType) : "info";
  return { boards: current, entry: { message: line, type } };
}

/** Boards 1..n at 0 % and running, or null when n is not a positive integer. */
export function makeBoards(n: number): BoardProgress[] | null {
  if (!Number.isInteger(n) || n <= 0) return null;
  return Array.from({ length: n }, (_, i) => ({
    id: i + 1,
    progress: 0,
    status: "running" as const,
  }));
}

/** Decimal integer of a query or payload value; absent counts as "0". */
export function parseBatchNumber(value: unknown): number {
  if (value === undefined || value === null) return 0;
  return parseInt(String(value), 10);
}

/** Rounded percentage text; halves go upward. */
export function percentText(progress: number): string {
  return `${Math.round(progress)}%`;
}
