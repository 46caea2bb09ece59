// The hands-free settings of this station: whether a run starts by itself once the boards
// are connected, and how long they must stay so first. Kept in the local store beside the
// burn settings; store failures are only logged.

import { store } from "../host";
import logger from "../shell/logger";
import { DEFAULT_SETTLE_MS } from "./handsFree";

const KEY = "handsFree";
export const SETTLE_SECONDS_MIN = 1;
export const SETTLE_SECONDS_MAX = 60;

export interface HandsFreeSettings {
  /** "Start when boards are connected": off unless turned on. */
  enabled: boolean;
  settleMs: number;
}

export const DEFAULT_HANDS_FREE: HandsFreeSettings = { enabled: false, settleMs: DEFAULT_SETTLE_MS };

/** The stored settings, each member that is missing or unreadable at its default. */
export function parseHandsFreeSettings(raw: string | null): HandsFreeSettings {
  let stored: unknown;
  try {
    stored = raw === null ? null : JSON.parse(raw);
  } catch {
    stored = null;
  }
  const value = typeof stored === "object" && stored !== null ? (stored as Record<string, unknown>) : {};
  const settle = value.settleMs;
  return {
    enabled: value.enabled === true,
    settleMs:
      typeof settle === "number" &&
      Number.isInteger(settle) &&
      settle >= SETTLE_SECONDS_MIN * 1000 &&
      settle <= SETTLE_SECONDS_MAX * 1000
        ? settle
        : DEFAULT_SETTLE_MS,
  };
}

export function readHandsFreeSettings(): HandsFreeSettings {
  try {
    return parseHandsFreeSettings(store.getItem(KEY));
  } catch (e) {
    logger.error("Failed to read the hands-free settings:", e);
    return DEFAULT_HANDS_FREE;
  }
}

export function saveHandsFreeSettings(settings: HandsFreeSettings): void {
  try {
    store.setItem(KEY, JSON.stringify(settings));
  } catch (e) {
    logger.error("Failed to save the hands-free settings:", e);
  }
}

/** The settings a run follows: a locked station's recipe may turn hands-free mode on. */
export function handsFreeUnderRecipe(settings: HandsFreeSettings, required: boolean): HandsFreeSettings {
  return required && !settings.enabled ? { ...settings, enabled: true } : settings;
}
