import type { PromptSlot } from "./serialPrompt";

/** The slots of an ask-serials request, or null when it is not one. */
export function readPromptSlots(slots: unknown): PromptSlot[] | null {
  if (!Array.isArray(slots) || slots.length === 0) return null;
  const read: PromptSlot[] = [];
  for (const slot of slots as unknown[]) {
    if (typeof slot !== "object" || slot === null) return null;
    const { board, label } = slot as Record<string, unknown>;
    if (typeof board !== "number" || !Number.isInteger(board) || board < 1) return null;
    read.push({ board, label: typeof label === "string" ? label : "" });
  }
  return read;
}
