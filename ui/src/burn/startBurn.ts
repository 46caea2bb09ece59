// "Start Burn": build the arguments, open or refresh the progress window, run the tool.

import { createWindow, emitTo, getWindow, invoke, listen } from "../host";
import { Contract, Internal } from "../host/protocol";
import logger from "../shell/logger";
import toast from "../shell/toast";
import { buildBurnArgs } from "./args";
import type { BurnSettings } from "./settings";

const LOG_WINDOW = Contract.windows.progress;
// The wait ends as soon as the window reports ready; the bound only matters when it never
// does. A loaded machine was seen to take 7 s to bring a new window up.
export const LOG_WINDOW_READY_TIMEOUT_MS = 20000;

export interface LogWindowRequest {
  batchNum: number;
  /** The interface locale of the moment, "zh-CN" or "en". */
  locale: string;
  /** Window title in that locale. */
  title: string;
  readyTimeoutMs?: number;
}

export function logWindowUrl(batchNum: number, locale: string): string {
  const param = Contract.logWindowParams;
  return (
    `${Contract.routes.logWindow}?${param.batchNum}=${encodeURIComponent(String(batchNum))}` +
    `&${param.locale}=${encodeURIComponent(locale)}`
  );
}

/**
 * Refreshes and raises the open progress window, or creates it and waits until
 * it listens for the tool's output (at most the timeout; then it goes on).
 */
export async function openLogWindow(req: LogWindowRequest): Promise<void> {
  const existing = await getWindow(LOG_WINDOW);
  if (existing) {
    await emitTo(LOG_WINDOW, Contract.events.refreshStatus, {
      batchNum: String(req.batchNum),
      locale: req.locale,
    });
    await existing.show();
    await existing.setFocus();
    return;
  }

  const timeoutMs = req.readyTimeoutMs ?? LOG_WINDOW_READY_TIMEOUT_MS;
  let onReady!: () => void;
  const ready = new Promise<"ready">((resolve) => {
    onReady = () => resolve("ready");
  });
  // Listen before creating, so a quick window cannot report before we listen.
  const unlisten = await listen<unknown>(Internal.events.logWindowReady, () => onReady());
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const win = createWindow(LOG_WINDOW, {
      url: logWindowUrl(req.batchNum, req.locale),
      title: req.title,
      width: 800,
      height: 600,
    });
    const timedOut = new Promise<"timeout">((resolve) => {
      timer = setTimeout(() => resolve("timeout"), timeoutMs);
    });
    // A failed creation ends the wait with its error; success keeps waiting for readiness.
    const failed = win.created.then(() => new Promise<never>(() => {}));
    const outcome = await Promise.race([ready, timedOut, failed]);
    if (outcome === "timeout") {
      logger.warning(
        `Progress window did not report ready within ${timeoutMs} ms; starting the tool anyway`,
      );
    } else {
      logger.debug("Progress window ready");
    }
  } finally {
    if (timer !== undefined) clearTimeout(timer);
    unlisten();
  }
}

export interface StartBurnContext {
  /** The record at the moment of the click. */
  settings: BurnSettings;
  usb3Supported: boolean;
  locale: string;
  title: string;
  setStarting(starting: boolean): void;
  readyTimeoutMs?: number;
}

/** Never throws: every failure is logged and the starting flag is cleared. */
export async function startBurn(ctx: StartBurnContext): Promise<void> {
  ctx.setStarting(true);
  try {
    const args = buildBurnArgs(ctx.settings, {
      logLevel: logger.getLevel(),
      usb3Supported: ctx.usb3Supported,
      notifyError: (message) => toast.error(message, 3000),
      log: logger,
    });
    await openLogWindow({
      batchNum: ctx.settings.batchNum,
      locale: ctx.locale,
      title: ctx.title,
      readyTimeoutMs: ctx.readyTimeoutMs,
    });
    await invoke("run_quarn", { args });
  } catch (e) {
    logger.error("刷机失败:", e);
  } finally {
    ctx.setStarting(false);
  }
}
