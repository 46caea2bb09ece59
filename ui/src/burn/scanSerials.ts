// Before a run with "Scan serials before each run": the progress window asks each slot's
// serial (the operator scans them there), and the run starts with them, or not at all.

import { emitTo, getWindow, listen } from "../host";
import { Contract, Internal } from "../host/protocol";
import type { SerialEntry } from "../records/yield";
import type { PromptSlot } from "../progress/serialPrompt";
import type { RunContext } from "./runContext";

const WINDOW_GONE_CHECK_MS = 1000;

/** The entries of an answer, or null when it is not one (cancelled, or malformed). */
export function readAnswer(payload: { boards?: unknown } | null | undefined): SerialEntry[] | null {
  const boards = payload?.boards;
  if (!Array.isArray(boards)) return null;
  const entries: SerialEntry[] = [];
  for (const b of boards as unknown[]) {
    if (typeof b !== "object" || b === null) return null;
    const { board, serial, rework } = b as Record<string, unknown>;
    if (typeof board !== "number" || typeof serial !== "string") return null;
    entries.push({ board, serial, rework: rework === true });
  }
  return entries;
}

/** The run's context with the scanned serials on their slots. */
export function withSerials(run: RunContext, entries: readonly SerialEntry[]): RunContext {
  const bySlot = new Map(entries.map((e) => [e.board, e]));
  return {
    ...run,
    boards: run.boards.map((b) => {
      const scanned = bySlot.get(b.board);
      return scanned ? { ...b, serial: scanned.serial, rework: scanned.rework } : b;
    }),
  };
}

/**
 * Asks the open progress window for the serials of `slots`; answers them, or null when
 * the operator cancelled or the window went away.
 */
export async function askSerials(slots: PromptSlot[]): Promise<SerialEntry[] | null> {
  let settle!: (entries: SerialEntry[] | null) => void;
  const answered = new Promise<SerialEntry[] | null>((resolve) => (settle = resolve));
  const unlisten = await listen(Internal.events.serialsAnswered, (payload) => settle(readAnswer(payload)));
  const watch = setInterval(() => {
    void getWindow(Contract.windows.progress).then((w) => {
      if (!w) settle(null);
    });
  }, WINDOW_GONE_CHECK_MS);
  try {
    await emitTo(Contract.windows.progress, Internal.events.askSerials, { slots });
    return await answered;
  } finally {
    clearInterval(watch);
    unlisten();
  }
}
