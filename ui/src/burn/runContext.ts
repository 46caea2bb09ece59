// What a run is, besides its argument list: `run_quarn` takes it, and the backend's run
// journal writes every member into the run's records from the run's start. Members keep
// the records' lower snake case (the columns of `burn_records`).

/** Who started the run: a click, or the station itself once every slot was ready. */
export type StartedBy = "operator" | "hands-free";
export type RunMode = "engineer" | "operator";

/** The recipe the run follows, as signed. */
export interface RunRecipe {
  name: string;
  version: number;
  digest: string;
}

/** One board of the run, in the tool's order: boards[i] is the tool's board i + 1. */
export interface RunContextBoard {
  /** The board's row on the burn page (a retry keeps the rows of the run it retries). */
  board: number;
  /** The board's own serial number, as scanned or typed; "" when not asked for. */
  serial: string;
  /** The operator confirmed flashing a board that already has a successful record. */
  rework: boolean;
}

export interface RunContext {
  /** Made here, so the interface knows the run's id from its start. */
  run_id: string;
  /** The run a retry retries. */
  retry_of: string | null;
  started_by: StartedBy;
  mode: RunMode;
  recipe: RunRecipe | null;
  /** "" when none is set. */
  work_order: string;
  boards: RunContextBoard[];
}

/** Version 4 UUID; crypto.randomUUID needs a secure context, getRandomValues does not. */
export function newRunId(): string {
  const b = new Uint8Array(16);
  crypto.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/** A new run of the rows `rows` (in the tool's order), started by the operator. */
export function newRunContext(rows: readonly number[]): RunContext {
  return {
    run_id: newRunId(),
    retry_of: null,
    started_by: "operator",
    mode: "operator",
    recipe: null,
    work_order: "",
    boards: rows.map((board) => ({ board, serial: "", rework: false })),
  };
}

/**
 * The run that retries `rows` of `last` (rows in the tool's order of the retry): a new id,
 * the run it retries, the same recipe, mode and work order, and those boards only. The
 * operator starts a retry.
 */
export function retryContext(last: RunContext, rows: readonly number[]): RunContext {
  const byRow = new Map(last.boards.map((b) => [b.board, b]));
  return {
    ...last,
    run_id: newRunId(),
    retry_of: last.run_id,
    started_by: "operator",
    boards: rows.map((board) => ({ ...(byRow.get(board) ?? { board, serial: "", rework: false }) })),
  };
}
