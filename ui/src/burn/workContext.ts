// What the station's work adds to a run's context: the work order, and each slot's serial
// (typed in its row, or scanned in the progress window before the tool starts).

import { checkBoardSerials, type SerialChecks, type SerialEntry } from "../records/yield";
import type { PromptSlot } from "../progress/serialPrompt";
import type { OperatorView } from "../recipes/operatorView";
import { requiredBy } from "../recipes/policy";
import type { RunContext } from "./runContext";
import { withSerials } from "./scanSerials";
import type { BurnSettings } from "./settings";
import type { StationWork } from "./stationWork";

/** The run's slots as the prompt names them: row number and its port or board address. */
export function promptSlots(settings: BurnSettings, run: RunContext): PromptSlot[] {
  const ethernet = settings.linkType.includes("ethernet");
  return run.boards.map(({ board }) => {
    const config = settings.boardConfigs[board - 1];
    const label = config ? (ethernet ? config.network.net_board_ip : config.serial.port) : "";
    return { board, label: label ?? "" };
  });
}

/** The work order, and (when serials are not scanned) the serials typed in the rows. */
export function withWork(run: RunContext, work: StationWork): RunContext {
  const boards = work.scanSerials
    ? run.boards
    : run.boards.map((b) => ({ ...b, serial: (work.serials[b.board] ?? "").trim() }));
  return { ...run, work_order: work.workOrder, boards };
}

/** The serials the run carries, each slot once. */
export function serialEntries(run: RunContext): SerialEntry[] {
  return run.boards.filter((b) => b.serial !== "").map(({ board, serial, rework }) => ({ board, serial, rework }));
}

export interface SerialStep {
  /** Scans the serials in the progress window: the entries, or null (cancelled). */
  ask(slots: PromptSlot[]): Promise<SerialEntry[] | null>;
  /** Keeps what was scanned for each slot in its row. */
  remember(entries: SerialEntry[]): void;
  /** A typed serial was refused: tells the operator, the run does not start. */
  refuse(checks: SerialChecks): void;
  check?: (entries: SerialEntry[]) => Promise<SerialChecks>;
}

/**
 * The step between the progress window coming up and the tool: scan the serials (when
 * set), or check the serials typed in the rows; null cancels the run.
 */
export function serialStepFor(settings: BurnSettings, work: StationWork, step: SerialStep) {
  return async (run: RunContext): Promise<RunContext | null> => {
    if (work.scanSerials) {
      const entries = await step.ask(promptSlots(settings, run));
      if (!entries) return null;
      step.remember(entries);
      return withSerials(run, entries);
    }
    const typed = serialEntries(run);
    if (typed.length === 0) return run;
    const checks = await (step.check ?? checkBoardSerials)(typed);
    if (checks.ok) return run;
    step.refuse(checks);
    return null;
  };
}

/** A locked station's recipe may refuse every run without a work order. */
export function workOrderRequired(view: OperatorView): boolean {
  return requiredBy(view).require_work_order;
}

/** The station's work as a run takes it: a recipe that requires serials has them scanned. */
export function workUnderRecipe(work: StationWork, view: OperatorView): StationWork {
  return requiredBy(view).scan_serials && !work.scanSerials ? { ...work, scanSerials: true } : work;
}
