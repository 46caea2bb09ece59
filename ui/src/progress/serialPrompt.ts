// The serial prompt's rules: what a scanned serial may be, before the backend checks it
// against the records. The same bounds as the backend's (records/board_serials.h).

import { MAX_SERIAL_CHARACTERS, type SerialProblem, type SerialVerdict } from "../records/yield";

export interface PromptSlot {
  /** The slot, 1-based (the board's row). */
  board: number;
  /** Its port or address, to tell the slots apart. */
  label: string;
}

// C0, DEL, C1, line and paragraph separators.
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/u;

/** What is wrong with a serial on its own, if anything (a scanner's spaces around it are trimmed first). */
export function formProblem(serial: string): SerialProblem | null {
  if (serial === "") return "empty";
  if (CONTROL.test(serial)) return "control";
  if ([...serial].length > MAX_SERIAL_CHARACTERS) return "too_long";
  return null;
}

/** The first problem of the serial typed for slot `index`, given the other slots'. */
export function entryProblem(values: readonly string[], index: number): SerialProblem | null {
  const own = formProblem(values[index]);
  if (own) return own;
  return values.some((v, j) => j !== index && v === values[index]) ? "duplicate" : null;
}

/** What the prompt shows: the slot being asked, or the backend's verdicts to settle. */
export interface PromptState {
  slots: PromptSlot[];
  values: string[];
  rework: boolean[];
  /** The slot being asked; slots.length once every slot has a serial. */
  index: number;
  problem: SerialProblem | null;
  verdicts: SerialVerdict[] | null;
}

export function startPrompt(slots: PromptSlot[], known: Record<number, string> = {}): PromptState {
  return {
    slots,
    values: slots.map((s) => known[s.board] ?? ""),
    rework: slots.map(() => false),
    index: 0,
    problem: null,
    verdicts: null,
  };
}

/**
 * The scanner's Enter on the current slot: on to the next slot without a serial (or to the
 * end), or the same slot with its problem.
 */
export function enter(state: PromptState, typed: string): PromptState {
  const values = [...state.values];
  values[state.index] = typed.trim();
  const problem = entryProblem(values, state.index);
  if (problem) return { ...state, values, problem };
  const next = values.findIndex((v, j) => j > state.index && v === "");
  return { ...state, values, problem: null, index: next === -1 ? values.length : next, verdicts: null };
}

/** Back to a slot (a click on it), to scan it again. */
export function askAgain(state: PromptState, index: number): PromptState {
  return { ...state, index, problem: null, verdicts: null };
}

export function setRework(state: PromptState, index: number, on: boolean): PromptState {
  const rework = [...state.rework];
  rework[index] = on;
  return { ...state, rework };
}

export function allScanned(state: PromptState): boolean {
  return state.index >= state.slots.length;
}

/** The serials as the run takes them. */
export function entries(state: PromptState) {
  return state.slots.map((slot, i) => ({ board: slot.board, serial: state.values[i], rework: state.rework[i] }));
}

/** The backend's verdicts, shown beside their slots until a slot is scanned again. */
export function withVerdicts(state: PromptState, verdicts: SerialVerdict[]): PromptState {
  return { ...state, verdicts };
}
