// The guard at Start on a locked station: the backend checks the recipe, the tool and the
// image folder (run_quarn checks again itself); meanwhile the page shows that it is checking.

import { useSyncExternalStore } from "react";
import { invoke, listen } from "../host";
import { Commands, Events } from "../host/commands";
import logger from "../shell/logger";
import type { GuardVerdict } from "./api";
import { stationModeSnapshot } from "./stationMode";

export type GuardState =
  | { state: "idle" }
  | { state: "checking"; doneBytes: number; totalBytes: number }
  | { state: "refused"; verdict: GuardVerdict }
  | { state: "failed"; error: string };

let current: GuardState = { state: "idle" };
const listeners = new Set<() => void>();

function publish(next: GuardState) {
  current = next;
  for (const listener of listeners) listener();
}

export function guardState(): GuardState {
  return current;
}

export function useGuardState(): GuardState {
  return useSyncExternalStore((l) => {
    listeners.add(l);
    return () => listeners.delete(l);
  }, guardState);
}

export function clearGuardState() {
  publish({ state: "idle" });
}

/** Thrown when the guard refuses: nothing is started. */
export class StartRefused extends Error {}

/**
 * Passes when the station is in engineer mode or the guard allows the run; otherwise the
 * refusal stays on show and this throws. A station whose mode is not known yet never starts.
 */
export async function passStartGuard(): Promise<void> {
  const mode = stationModeSnapshot();
  if (!mode.loaded) throw new StartRefused("the station's mode is not known yet");
  if (mode.state.mode !== "operator") return;
  publish({ state: "checking", doneBytes: 0, totalBytes: 0 });
  const unlisten = await listen(Events.recipeGuard, (p) => {
    if (p.purpose === "start" && current.state === "checking") {
      publish({ state: "checking", doneBytes: p.done_bytes, totalBytes: p.total_bytes });
    }
  });
  let verdict: GuardVerdict;
  try {
    verdict = await invoke(Commands.checkRecipeGuard);
  } catch (e) {
    const error = e instanceof Error ? e.message : String(e);
    publish({ state: "failed", error });
    throw new StartRefused(error);
  } finally {
    unlisten();
  }
  if (!verdict.allowed) {
    logger.warning("Start refused by the recipe guard:", JSON.stringify(verdict.mismatches));
    publish({ state: "refused", verdict });
    throw new StartRefused("the recipe guard refused the run");
  }
  publish({ state: "idle" });
}
