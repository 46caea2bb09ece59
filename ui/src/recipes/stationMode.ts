// The station's mode as the backend keeps it (never the page's own store, which a page can
// clear), shared by every part of the main window.

import { useSyncExternalStore } from "react";
import { invoke } from "../host";
import { Commands } from "../host/commands";
import logger from "../shell/logger";
import type { StationMode } from "./api";

/** Until the backend has answered, the page shows what is safe: nothing editable. */
export type ModeSnapshot = { loaded: false } | { loaded: true; state: StationMode };

let snapshot: ModeSnapshot = { loaded: false };
const listeners = new Set<() => void>();

function publish(next: ModeSnapshot) {
  snapshot = next;
  for (const listener of listeners) listener();
}

export function setStationMode(state: StationMode) {
  publish({ loaded: true, state });
}

/** Asks the backend again; a failure keeps what was shown. */
export async function refreshStationMode(): Promise<void> {
  try {
    setStationMode(await invoke(Commands.getStationMode));
  } catch (e) {
    logger.error("Failed to read the station mode:", e);
  }
}

export function stationModeSnapshot(): ModeSnapshot {
  return snapshot;
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useStationMode(): ModeSnapshot {
  return useSyncExternalStore(subscribe, stationModeSnapshot);
}

/** What the backend answers for a station that was never locked. */
export const ENGINEER_MODE: StationMode = {
  mode: "engineer",
  recipe: null,
  from_system: false,
  has_password: false,
  line_public_key: { value: "", from_system: false },
  locked_for_ms: 0,
  error: "",
};

/** For tests: back to "not read yet". */
export function resetStationMode() {
  publish({ loaded: false });
}
