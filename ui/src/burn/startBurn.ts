// "Start Burn": build the arguments, open or refresh the progress window, run the tool.

import { createWindow, emitTo, getWindow, invoke, listen } from "../host";
import { Commands } from "../host/commands";
import { Contract, Internal } from "../host/protocol";
import { passStartGuard } from "../recipes/startGuard";
import logger from "../shell/logger";
import toast from "../shell/toast";
import { buildBurnArgs } from "./args";
import { fullRun, isRetrying, lastRunRecord, planRetry, rememberRun, type RunRecord, setRetrying } from "./retry";
import { newRunContext, retryContext, type RunContext } from "./runContext";
import type { BurnSettings } from "./settings";

const LOG_WINDOW = Contract.windows.progress;
// The wait ends as soon as the window reports ready; the bound only matters when it never
// does. A loaded machine was seen to take 7 s to bring a new window up.
const LOG_WINDOW_READY_TIMEOUT_MS = 20000;

export interface LogWindowRequest {
  batchNum: number;
  /** The interface locale of the moment, "zh-CN" or "en". */
  locale: string;
  /** Window title in that locale. */
  title: string;
  readyTimeoutMs?: number;
  /** Rows of a retry, in the tool's board order: only they restart in the window. */
  retry?: number[];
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
async function openLogWindow(req: LogWindowRequest): Promise<void> {
  const existing = await getWindow(LOG_WINDOW);
  if (existing) {
    await emitTo(LOG_WINDOW, Contract.events.refreshStatus, {
      batchNum: String(req.batchNum),
      locale: req.locale,
      ...(req.retry ? { retry: req.retry } : {}),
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
  const unlisten = await listen(Internal.events.logWindowReady, () => onReady());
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
  /** Runs once the progress window is up, before the tool: the context to run, or null to cancel. */
  beforeTool?: (context: RunContext) => Promise<RunContext | null>;
}

// The context of the last run started here: the one a retry retries.
let lastContext: RunContext | null = null;

/** The context sent with the run: its boards are the run's rows, each with what `given` says of it. */
export function contextForRows(given: RunContext, rows: readonly number[]): RunContext {
  const byRow = new Map(given.boards.map((b) => [b.board, b]));
  return { ...given, boards: rows.map((board) => byRow.get(board) ?? { board, serial: "", rework: false }) };
}

/**
 * The start path of every run, "Start Burn" and retries alike: the progress window set up
 * for the run and told its arguments and id (for its report and records), then the tool
 * with the run's context (the backend's journal records the run from its start).
 */
/** The backend's refusal of a run whose records cannot be written: shown, not only logged. */
const REFUSED = "The run was not started:";

async function runTool(
  run: RunRecord,
  window: LogWindowRequest,
  given: RunContext,
  beforeTool?: (context: RunContext) => Promise<RunContext | null>,
): Promise<void> {
  // A locked station checks its recipe first, retries too: a refusal starts nothing.
  await passStartGuard();
  await openLogWindow(window);
  // Asked in the progress window (the boards' serials); null: the run is cancelled.
  const context = beforeTool ? await beforeTool(given) : given;
  if (!context) {
    logger.info("Run cancelled before the tool started");
    return;
  }
  await emitTo(LOG_WINDOW, Internal.events.runArgs, { args: run.args, run_id: context.run_id }).catch((e) =>
    logger.error("Failed to tell the progress window the arguments:", e),
  );
  rememberRun(run);
  lastContext = context;
  await invoke(Commands.runQuarn, { args: run.args, run: context }).catch((e: unknown) => {
    const message = e instanceof Error ? e.message : String(e);
    if (message.startsWith(REFUSED)) toast.error(message, 10000);
    throw e;
  });
}

/** The context of a new run of `batchNum` boards, for `startBurn`. */
export function newBurnContext(batchNum: number): RunContext {
  return newRunContext(Array.from({ length: Math.max(0, batchNum) }, (_, i) => i + 1));
}

/** Never throws: every failure is logged and the starting flag is cleared. */
export async function startBurn(ctx: StartBurnContext, run: RunContext): Promise<void> {
  ctx.setStarting(true);
  try {
    const args = buildBurnArgs(ctx.settings, {
      logLevel: logger.getLevel(),
      usb3Supported: ctx.usb3Supported,
      notifyError: (message) => toast.error(message, 3000),
      log: logger,
    });
    const full = fullRun(args);
    await runTool(
      full,
      {
        batchNum: ctx.settings.batchNum,
        locale: ctx.locale,
        title: ctx.title,
        readyTimeoutMs: ctx.readyTimeoutMs,
      },
      contextForRows(run, full.rows),
      ctx.beforeTool,
    );
  } catch (e) {
    logger.error("刷机失败:", e);
  } finally {
    ctx.setStarting(false);
  }
}

export interface RetryContext {
  /** Rows of the progress window to run again. */
  rows: number[];
  locale: string;
  title: string;
  readyTimeoutMs?: number;
}

/**
 * Runs the last run again for some of its boards: its argument list as it was sent,
 * restricted to them. "Start Burn" waits while a retry starts or runs. Never throws.
 */
export async function retryFailedBoards(ctx: RetryContext): Promise<void> {
  if (isRetrying()) {
    logger.warning("A retry is already under way; this one is ignored:", ctx.rows);
    return;
  }
  setRetrying(true);
  try {
    const last = lastRunRecord();
    if (!last) throw new Error("there is no run to retry");
    const run = planRetry(last, ctx.rows);
    logger.info("Retrying boards", run.rows, "with", run.args);
    const context = lastContext ? retryContext(lastContext, run.rows) : newRunContext(run.rows);
    await runTool(
      run,
      {
        batchNum: run.rows.length,
        locale: ctx.locale,
        title: ctx.title,
        readyTimeoutMs: ctx.readyTimeoutMs,
        retry: run.rows,
      },
      context,
    );
  } catch (e) {
    logger.error("刷机失败:", e);
  } finally {
    setRetrying(false);
  }
}
