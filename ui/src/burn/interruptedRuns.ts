// Runs the station did not finish (it stopped while they ran): their records say
// `interrupted`, and the burn page tells the operator which slots until acknowledged.

import { invoke } from "../host";
import { Commands } from "../host/commands";

export interface InterruptedRun {
  run_id: string;
  /** ISO 8601, the station's offset. */
  started_at: string | null;
  /** The last time the station wrote one of the run's records. */
  seen_at: string | null;
  /** The slots (board rows) whose records are interrupted. */
  boards: number[];
}

export function readInterruptedRuns(): Promise<InterruptedRun[]> {
  return invoke(Commands.getInterruptedRuns, {});
}

/** Every run on the list when `runIds` is empty. */
export function acknowledgeInterruptedRuns(runIds: string[]): Promise<null> {
  return invoke(Commands.acknowledgeInterruptedRuns, { run_ids: runIds });
}
