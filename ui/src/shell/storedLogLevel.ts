// The log level kept in the local store: read by the main window at start and by
// the settings page, written by the settings page. Store failures are only logged.

import { store } from "../host";
import { Contract } from "../host/protocol";
import logger from "./logger";

const KEY = Contract.storeKeys.logLevel;

/** The stored level name, unchecked (an unknown name is taken as it is); null when none. */
export function readStoredLogLevel(): string | null {
  let level: string | null = null;
  try {
    level = store.getItem(KEY);
  } catch (e) {
    logger.error("Failed to read log level:", e);
  }
  logger.debug("Stored log level:", level);
  return level;
}

export function saveLogLevel(level: string): void {
  try {
    store.setItem(KEY, level);
  } catch (e) {
    logger.error("Failed to save log level:", e);
  }
}
