import { SearchOutlined } from "@ant-design/icons";
import { Button, Input } from "antd";
import { useEffect, useMemo, useReducer, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { currentWindow, emitTo, invoke, listen, type Unlisten } from "../host";
import { Contract, Internal } from "../host/protocol";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import BoardRow from "./BoardRow";
import { EntryFilter, LogFeed } from "./feed";
import { makeBoards, parseBatchNumber } from "./lines";
import LogView from "./LogView";
import "./LogsPage.css";

const SEARCH_SLICE_MS = 12;

interface RefreshPayload {
  batchNum?: unknown;
  locale?: unknown;
}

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
    const answer = await invoke<string>("stop_quarn");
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
  if (feedRef.current === null) {
    const feed = new LogFeed({ schedule: scheduleFrame, log: logger, onChange: rerender });
    const params = new URLSearchParams(window.location.search);
    // The window's language comes from its address, before the first paint.
    const locale = params.get(Contract.logWindowParams.locale) || "en";
    if (i18n.language !== locale) void i18n.changeLanguage(locale);
    const n = parseBatchNumber(params.get(Contract.logWindowParams.batchNum) ?? undefined);
    logger.info("Batch number:", n);
    const boards = n > 0 ? makeBoards(n) : null;
    if (boards) feed.boards = boards;
    else logger.error("Invalid batch quantity:", n);
    feedRef.current = feed;
  }
  const feed = feedRef.current;
  const filterRef = useRef(new EntryFilter());

  useEffect(() => {
    let live = true;
    const unlisteners: Unlisten[] = [];
    const keep = (u: Unlisten) => (live ? unlisteners.push(u) : u());
    (async () => {
      try {
        keep(await listen<string>(Contract.events.toolOutput, (line) => feed.pushLine(String(line))));
        keep(
          await listen<RefreshPayload>(Contract.events.refreshStatus, (payload) => {
            logger.info("Received refresh-status event:", payload);
            feed.initBoards(parseBatchNumber(payload?.batchNum));
            const locale = payload?.locale;
            if (typeof locale === "string" && locale !== "") void i18n.changeLanguage(locale);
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
      const answer = await invoke("open_log_directory");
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
  // Board rows re-render only when a board changed, not on every batch.
  const boardRows = useMemo(
    () => boards.map((b) => <BoardRow key={b.id} board={b} />),
    [boards],
  );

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
      </div>
    ),
    [search, t, feed],
  );
  const bottom = useMemo(
    () => (
      <div className="logs-bottom">
        <Button type="primary" onClick={openLogDirectory} data-testid="open-log-dir">
          {t("burn.openLogDir")}
        </Button>
        <Button danger onClick={() => void stopTool()} data-testid="stop">
          {t("burn.stopAll")}
        </Button>
      </div>
    ),
    // `t` changes with the language.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [t],
  );

  return (
    <div className="logs-page">
      <div className="logs-boards">{boardRows}</div>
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
