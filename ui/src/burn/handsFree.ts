// Hands-free starts: each slot of the batch follows its board (its serial port present, or
// its address answering), and the run starts by itself once every slot has been ready for
// the settle time. A slot whose board was just flashed must first go empty (the board
// removed) before it can be ready again, so a board left in place is never flashed twice.

export type SlotState = "empty" | "ready" | "flashing" | "done" | "failed";

export interface HandsFreeSlot {
  /** The serial port or board address this slot waits for. */
  key: string;
  state: SlotState;
  /** Clock reading when it last became ready. */
  readySince?: number;
}

export interface HandsFree {
  slots: HandsFreeSlot[];
  /** Cancelled by the operator: no count-down until a board is put in again. */
  held: boolean;
}

export const DEFAULT_SETTLE_MS = 2000;

/** Link types whose boards the application can see; USB download boards only the tool enumerates. */
export function handsFreeSupported(linkType: string): boolean {
  return !linkType.includes("usb") && (linkType.includes("serial") || linkType.includes("ethernet"));
}

export function startHandsFree(keys: readonly string[]): HandsFree {
  return { slots: keys.map((key) => ({ key, state: "empty" })), held: false };
}

/** The boards present now (ports listed, addresses answering), seen at clock reading `now`. */
export function observe(hf: HandsFree, present: ReadonlySet<string>, now: number): HandsFree {
  let held = hf.held;
  let changed = false;
  const slots = hf.slots.map((slot): HandsFreeSlot => {
    const here = present.has(slot.key);
    // A board that goes away mid-run is the tool's to report; the slot follows its result.
    if (slot.state === "flashing") return slot;
    if (!here) {
      if (slot.state === "empty") return slot;
      changed = true;
      return { key: slot.key, state: "empty" };
    }
    if (slot.state === "empty") {
      changed = true;
      held = false; // a board put in re-arms a cancelled count-down
      return { key: slot.key, state: "ready", readySince: now };
    }
    return slot; // ready stays ready; done and failed wait for the board to be removed
  });
  return changed || held !== hf.held ? { slots, held } : hf;
}

/**
 * Milliseconds left before the run starts by itself (0: start now), or null while some
 * slot is not ready or the operator cancelled.
 */
export function countdown(hf: HandsFree, now: number, settleMs = DEFAULT_SETTLE_MS): number | null {
  if (hf.held || hf.slots.length === 0) return null;
  let latest = -Infinity;
  for (const slot of hf.slots) {
    if (slot.state !== "ready" || slot.readySince === undefined) return null;
    latest = Math.max(latest, slot.readySince);
  }
  return Math.max(0, latest + settleMs - now);
}

/** Stop, or any click, while counting down. */
export function cancel(hf: HandsFree): HandsFree {
  return { ...hf, held: true };
}

export function runStarted(hf: HandsFree): HandsFree {
  return { ...hf, slots: hf.slots.map((s) => ({ key: s.key, state: "flashing" })) };
}

/** A board's result line (slot index 0-based). */
export function boardFinished(hf: HandsFree, slot: number, success: boolean): HandsFree {
  if (hf.slots[slot]?.state !== "flashing") return hf;
  const slots = hf.slots.slice();
  slots[slot] = { key: slots[slot].key, state: success ? "done" : "failed" };
  return { ...hf, slots };
}

/** The tool ended: a board without a result line is failed, and must be removed too. */
export function runEnded(hf: HandsFree): HandsFree {
  return {
    ...hf,
    slots: hf.slots.map((s) => (s.state === "flashing" ? { key: s.key, state: "failed" } : s)),
  };
}
