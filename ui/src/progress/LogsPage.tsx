import { QuestionCircleOutlined, SearchOutlined } from "@ant-design/icons";
import { Button, Input, Tooltip } from "antd";
import { useEffect, useMemo, useReducer, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { currentWindow, emitTo, invoke, listen, type Unlisten } from "../host";
import { Commands } from "../host/commands";
import { Contract, Internal } from "../host/protocol";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import BoardRow from "./BoardRow";
import { EntryFilter, LogFeed } from "./feed";
import { makeBoards, parseBatchNumber, parseRetryRows } from "./lines";
import LogView from "./LogView";
import { rowsToRetry, startRun } from "./run";
import RunRecordsLine from "./RunRecordsLine";
import RunSummaryBar from "./RunSummaryBar";
import { saveLog } from "./saveLog";
import { boardElapsedMs, boardStalled, formatElapsed, toolSilent } from "./timing";
import ToolSilentBar from "./ToolSilentBar";
import { useRunEnd } from "./useRunEnd";
import { useRunRecord } from "./useRunRecord";
import { useRecordsStatus } from "../records/useRecordsStatus";
import { useSecondTicks } from "./useSecondTicks";
import { durationText, readWatchdogSeconds } from "./watchdogSetting";
import { stationWork } from "../burn/stationWork";
import { useStationWork } from "../burn/useStationWork";
import { useStationYield } from "../burn/useStationYield";
import YieldStrip from "../burn/YieldStrip";
import SerialPrompt from "./SerialPrompt";
import { readPromptSlots } from "./serialRequest";
import type { PromptSlot } from "./serialPrompt";
import "./LogsPage.css";

const SEARCH_SLICE_MS = 12;

/** Next animation frame, or a timer when frames are not being drawn. */
function scheduleFrame(task: () => void): void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    task();
  };
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(run);
  setTimeout(run, 100);
}

export async function stopTool(): Promise<void> {
  try {
    const answer = await invoke(Commands.stopQuarn);
    logger.info(answer);
  } catch (e) {
    logger.error("Stop failed:", e);
  }
}

export default function LogsPage() {
  const { t } = useTranslation();
  const [, rerender] = useReducer((x: number) => x + 1, 0);
  const [search, setSearch] = useState("");

  const feedRef = useRef<LogFeed | null>(null);
  // Read at the start of each run.
  const watchdogSeconds = useRef(0);
  // The arguments of the run on show, for its report.
  const runArgs = useRef<readonly string[]>([]);
  // The id the run on show was started with (its records are the backend's from its start).
  const runId = useRef<string | null>(null);
  if (feedRef.current === null) {
    const feed = new LogFeed({ schedule: scheduleFrame, log: logger, onChange: rerender });
    const params = new URLSearchParams(window.location.search);
    // The window's language comes from its address, before the first paint.
    const locale = params.get(Contract.logWindowParams.locale) || "en";
    if (i18n.language !== locale) void i18n.changeLanguage(locale);
    const n = parseBatchNumber(params.get(Contract.logWindowParams.batchNum) ?? undefined);
    logger.info("Batch number:", n);
    // The window's creation with the batch sets up the first run.
    const now = performance.now();
    const boards = n > 0 ? makeBoards(n, now) : null;
    if (boards) {
      feed.boards = boards;
      feed.runState = startRun(feed.runState, now);
    } else logger.error("Invalid batch quantity:", n);
    watchdogSeconds.current = readWatchdogSeconds();
    feedRef.current = feed;
  }
  const feed = feedRef.current;
  const filterRef = useRef(new EntryFilter());
  // The slots whose serials the main window asks for before the tool starts.
  const [serialAsk, setSerialAsk] = useState<{ slots: PromptSlot[]; id: number } | null>(null);
  const work = useStationWork();

  useEffect(() => {
    let live = true;
    const unlisteners: Unlisten[] = [];
    const keep = (u: Unlisten) => (live ? unlisteners.push(u) : u());
    (async () => {
      try {
        keep(await listen(Contract.events.toolOutput, (line) => feed.pushLine(String(line))));
        keep(
          await listen(Contract.events.refreshStatus, (payload) => {
            logger.info("Received refresh-status event:", payload);
            const locale = payload?.locale;
            if (typeof locale === "string" && locale !== "") void i18n.changeLanguage(locale);
            watchdogSeconds.current = readWatchdogSeconds();
            const retry = parseRetryRows(payload?.retry);
            if (retry) {
              feed.retryBoards(retry, i18n.t("pages.logs.retrySeparator", { boards: retry.join(", ") }));
            } else {
              feed.initBoards(parseBatchNumber(payload?.batchNum));
            }
          }),
        );
        keep(
          await listen(Internal.events.askSerials, (payload) => {
            const slots = readPromptSlots(payload?.slots);
            if (slots) setSerialAsk({ slots, id: Date.now() });
          }),
        );
        keep(
          await listen(Internal.events.runArgs, (payload) => {
            const args = payload?.args;
            runArgs.current = Array.isArray(args) ? args.map(String) : [];
            runId.current = typeof payload?.run_id === "string" ? payload.run_id : null;
            feed.toolStarting();
          }),
        );
        if (!live) return;
        await emitTo(Contract.windows.main, Internal.events.logWindowReady, null).catch((e) =>
          logger.error("Failed to report readiness:", e),
        );
      } catch (e) {
        logger.error("Failed to listen for events:", e);
      }
    })();
    return () => {
      live = false;
      unlisteners.forEach((u) => u());
    };
  }, [feed]);

  // A close request is held back until the tool has been asked to stop.
  useEffect(() => {
    let live = true;
    let closing = false;
    let unlisten: Unlisten | undefined;
    (async () => {
      try {
        const self = await currentWindow();
        const u = await self.onCloseRequested(async () => {
          if (closing) return;
          closing = true;
          await stopTool();
          await self.close().catch((e) => logger.error("Failed to close window:", e));
        });
        if (live) unlisten = u;
        else u();
      } catch (e) {
        logger.error("Failed to hook the close request:", e);
      }
    })();
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);

  async function openLogDirectory() {
    try {
      const answer = await invoke(Commands.openLogDirectory);
      logger.info(answer);
    } catch (e) {
      logger.error("Open Log Directory failed:", e);
    }
  }

  // A search over a long log is scanned in slices, one per frame, so the
  // window keeps drawing while the matches come in.
  const shown = filterRef.current.apply(feed.entries, feed.epoch, search, SEARCH_SLICE_MS);
  const scanPending = filterRef.current.pending;
  useEffect(() => {
    if (!scanPending) return;
    const id = requestAnimationFrame(() => rerender());
    return () => cancelAnimationFrame(id);
  });
  const count = shown.length;
  const boards = feed.boards;
  const run = feed.runState;
  const runOn = run.on;
  const tick = useSecondTicks(runOn);
  const runRecord = useRunRecord(run, () => runId.current);
  const recordsStatus = useRecordsStatus();
  const flashedBefore = runRecord.flashedBefore;
  const watchdogMs = watchdogSeconds.current * 1000;
  const watchdog = durationText(watchdogSeconds.current);
  const watchdogWords = t(watchdog.key, { n: watchdog.n });
  // Board rows re-render when a board changed or the clock ticked, not on every batch.
  const boardRows = useMemo(() => {
    const now = performance.now();
    return boards.map((b) => {
      const elapsed = boardElapsedMs(b, now);
      return (
        <BoardRow
          key={b.id}
          board={b}
          elapsed={elapsed === null ? null : formatElapsed(elapsed)}
          stalled={
            boardStalled(b, runOn, now, watchdogMs)
              ? t("pages.logs.watchdog.board", { duration: watchdogWords })
              : null
          }
          flashedBefore={flashedBefore.get(b.id) ?? null}
        />
      );
    });
    // `tick` moves the clock.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [boards, runOn, tick, watchdogMs, watchdogWords, t, flashedBefore]);
  const silent = toolSilent(run, tick, watchdogMs);
  // The slots whose rework the operator confirmed in the last serial prompt.
  const reworked = useRef<ReadonlySet<number>>(new Set());
  const report = useRunEnd(
    feed,
    () => runArgs.current,
    t,
    runRecord.record,
    () => ({
      workOrder: stationWork().workOrder,
      serials: stationWork().serials,
      reworked: reworked.current,
    }),
    () => runId.current,
  );
  const stationYield = useStationYield(work.workOrder, work.shiftStarts, run.summary ?? null);
  const answerSerials = (boards: { board: number; serial: string; rework: boolean }[] | null) => {
    setSerialAsk(null);
    if (boards) reworked.current = new Set(boards.filter((b) => b.rework).map((b) => b.board));
    if (!boards) {
      // Cancelled before the tool started: nothing runs.
      feed.runState = { ...feed.runState, on: false };
      rerender();
    }
    emitTo(Contract.windows.main, Internal.events.serialsAnswered, { boards }).catch((e) =>
      logger.error("Failed to answer the serials:", e),
    );
  };

  // Rows to retry once the run has ended; hidden again from the click until the retry starts.
  const retryRows = rowsToRetry(run, boards);
  const [retryAsked, setRetryAsked] = useState(0);
  const retryShown = retryRows.length > 0 && retryAsked !== run.id;
  const retryKey = retryShown ? `${run.id}:${retryRows.join(",")}` : "";
  const askRetry = () => {
    setRetryAsked(run.id);
    emitTo(Contract.windows.main, Internal.events.retryFailedBoards, { boards: retryRows }).catch((e) =>
      logger.error("Failed to ask for a retry:", e),
    );
  };

  // The controls do not depend on the log: a batch of lines leaves them alone.
  const controls = useMemo(
    () => (
      <div className="logs-controls">
        <Input
          allowClear
          prefix={<SearchOutlined />}
          placeholder={t("pages.logs.searchPlaceholder")}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          data-testid="log-search"
        />
        <Button type="primary" onClick={() => feed.clear()} data-testid="clear-logs">
          {t("common.clearLogs")}
        </Button>
        <Button
          onClick={() =>
            void saveLog(() => {
              feed.drainAll();
              return feed.entries.map((e) => e.message);
            }, t)
          }
          data-testid="save-log"
        >
          {t("pages.logs.saveLog")}
        </Button>
      </div>
    ),
    [search, t, feed],
  );
  const bottom = useMemo(
    () => (
      <div className="logs-bottom">
        {retryShown && (
          <>
            <Button onClick={askRetry} data-testid="retry-failed">
              {t("pages.logs.retryFailed", { n: retryRows.length })}
            </Button>
            <Tooltip title={t("pages.logs.retryHelp")}>
              <QuestionCircleOutlined className="logs-retry-help" data-testid="retry-help" />
            </Tooltip>
          </>
        )}
        <Button type="primary" onClick={openLogDirectory} data-testid="open-log-dir">
          {t("burn.openLogDir")}
        </Button>
        <Button danger onClick={() => void stopTool()} data-testid="stop">
          {t("burn.stopAll")}
        </Button>
      </div>
    ),
    // `t` changes with the language; `retryKey` with the rows to retry.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [t, retryKey],
  );

  return (
    <div className="logs-page">
      {work.workOrder && (
        <div className="logs-work-order" data-testid="logs-work-order">
          {t("line.workOrder")}: {work.workOrder}
        </div>
      )}
      {serialAsk && (
        <SerialPrompt key={serialAsk.id} slots={serialAsk.slots} workOrder={work.workOrder} onDone={answerSerials} />
      )}
      <div className="logs-boards">{boardRows}</div>
      {silent && <ToolSilentBar duration={watchdogWords} onStop={() => void stopTool()} />}
      {run.summary && (
        <RunSummaryBar
          summary={run.summary}
          report={report}
          records={
            <>
              <RunRecordsLine status={recordsStatus} error={runRecord.error} />
              <YieldStrip counts={stationYield} />
            </>
          }
        />
      )}
      {controls}
      <LogView
        items={shown}
        count={count}
        total={feed.entries.length}
        listId={`${feed.epoch}\u0000${search}`}
      />
      {bottom}
    </div>
  );
}
