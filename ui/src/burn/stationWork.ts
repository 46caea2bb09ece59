// What the station works on, beside the burn settings: the work order (kept until
// changed), each slot's board serial, whether serials are scanned before each run, and
// the shift starts the yield counts by. One record in the local store; both windows read
// it, the burn page and the settings page write it.

import { store } from "../host";
import logger from "../shell/logger";

const KEY = "station_work_v1";

export interface StationWork {
  workOrder: string;
  /** Serials by slot (1-based), as typed or last scanned. */
  serials: Record<number, string>;
  scanSerials: boolean;
  /** Times of day "HH:MM" at which shifts start. */
  shiftStarts: string[];
}

export const DEFAULT_SHIFT_STARTS = ["06:00", "14:00", "22:00"];

const DEFAULTS: StationWork = { workOrder: "", serials: {}, scanSerials: false, shiftStarts: DEFAULT_SHIFT_STARTS };

const SHIFT_START = /^([01]\d|2[0-3]):[0-5]\d$/;

/** "06:00, 14:00,22:00" → the sorted times, or null when one is not HH:MM or repeats. */
export function parseShiftStarts(text: string): string[] | null {
  const parts = text
    .split(/[,\s]+/)
    .map((p) => p.trim())
    .filter((p) => p !== "");
  if (parts.length === 0 || !parts.every((p) => SHIFT_START.test(p))) return null;
  const sorted = [...new Set(parts)].sort();
  return sorted.length === parts.length ? sorted : null;
}

function read(): StationWork {
  try {
    const text = store.getItem(KEY);
    if (!text) return DEFAULTS;
    const raw = JSON.parse(text) as Partial<StationWork>;
    const serials: Record<number, string> = {};
    if (raw.serials && typeof raw.serials === "object") {
      for (const [slot, serial] of Object.entries(raw.serials)) {
        if (typeof serial === "string") serials[Number(slot)] = serial;
      }
    }
    const starts = Array.isArray(raw.shiftStarts) ? parseShiftStarts(raw.shiftStarts.join(",")) : null;
    return {
      workOrder: typeof raw.workOrder === "string" ? raw.workOrder : "",
      serials,
      scanSerials: raw.scanSerials === true,
      shiftStarts: starts ?? DEFAULT_SHIFT_STARTS,
    };
  } catch (e) {
    logger.error("Failed to read the station's work record:", e);
    return DEFAULTS;
  }
}

let current: StationWork | null = null;
const listeners = new Set<() => void>();

export function stationWork(): StationWork {
  current ??= read();
  return current;
}

export function updateStationWork(patch: Partial<StationWork>): void {
  current = { ...stationWork(), ...patch };
  try {
    store.setItem(KEY, JSON.stringify(current));
  } catch (e) {
    logger.error("Failed to save the station's work record:", e);
  }
  for (const listener of listeners) listener();
}

export function setSlotSerial(slot: number, serial: string): void {
  updateStationWork({ serials: { ...stationWork().serials, [slot]: serial } });
}

export function watchStationWork(listener: () => void): () => void {
  listeners.add(listener);
  // Another window wrote it: read again.
  const onStorage = (event: StorageEvent) => {
    if (event.key !== KEY) return;
    current = null;
    listener();
  };
  window.addEventListener("storage", onStorage);
  return () => {
    listeners.delete(listener);
    window.removeEventListener("storage", onStorage);
  };
}

/** Forgets what was read, for tests. */
export function resetStationWorkForTests(): void {
  current = null;
}
