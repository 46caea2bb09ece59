// The progress watchdog's time: chosen on the settings page, kept in the local store like
// the log level, read by the progress window at the start of each run. Store failures
// are only logged.

import { store } from "../host";
import { Contract } from "../host/protocol";
import logger from "../shell/logger";

const KEY = Contract.storeKeys.progressWatchdog;
/** Seconds; 0 is Off. */
export const WATCHDOG_CHOICES = [0, 10, 30, 60, 120, 300, 600, 1800] as const;
export const DEFAULT_WATCHDOG_SECONDS = 120;

/** The stored choice, or the default when none (or something else) is stored. */
export function readWatchdogSeconds(): number {
  let stored: string | null = null;
  try {
    stored = store.getItem(KEY);
  } catch (e) {
    logger.error("Failed to read the progress watchdog:", e);
  }
  // Decimal digits only: Number("") would read as 0, which is Off.
  const seconds = stored !== null && /^\d+$/.test(stored) ? Number(stored) : NaN;
  return (WATCHDOG_CHOICES as readonly number[]).includes(seconds) ? seconds : DEFAULT_WATCHDOG_SECONDS;
}

export function saveWatchdogSeconds(seconds: number): void {
  try {
    store.setItem(KEY, String(seconds));
  } catch (e) {
    logger.error("Failed to save the progress watchdog:", e);
  }
}

/** Catalogue key and count of a watchdog time: "N s" below a minute, "N min" from a minute. */
export function durationText(seconds: number): { key: string; n: number } {
  return seconds < 60
    ? { key: "common.durationSeconds", n: seconds }
    : { key: "common.durationMinutes", n: Math.round(seconds / 60) };
}
