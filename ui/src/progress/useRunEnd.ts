// What happens once when a run ends: its burn report is written into the log folder, and
// a desktop notification carries the summary when the window does not have the focus.

import type { TFunction } from "i18next";
import { useEffect, useRef, useState } from "react";
import { invoke, showNotification } from "../host";
import { Commands } from "../host/commands";
import logger from "../shell/logger";
import type { LogFeed } from "./feed";
import { reportRows, type RunWork } from "./report";
import type { EndedRun } from "./runRecord";
import type { ReportOutcome } from "./RunSummaryBar";
import { summaryText } from "./summaryText";

/**
 * Runs after every render and acts once per ended run. `runArgs` answers the arguments of
 * the run on show (for the ports and addresses of the report). `afterReport` gets the
 * ended run once its report is written or has failed. `runId` answers the id the run on show
 * was started with, if the window was told one: the backend then takes each board's result,
 * UID and storage from the run's records. Answers the report's outcome for the run on show,
 * null while there is none.
 */
export function useRunEnd(
  feed: LogFeed,
  runArgs: () => readonly string[],
  t: TFunction,
  afterReport?: (run: EndedRun) => void,
  runWork?: () => RunWork,
  runId: () => string | null = () => null,
): ReportOutcome | null {
  const handled = useRef(0);
  const [report, setReport] = useState<{ run: number; outcome: ReportOutcome } | null>(null);

  useEffect(() => {
    const run = feed.runState;
    if (run.endedAt === undefined || run.id === handled.current || !run.summary) return;
    handled.current = run.id;
    const text = summaryText(run.summary, t);

    if (!document.hasFocus()) {
      showNotification(t("burn.burningProgress"), text).catch((e) =>
        logger.error("Failed to show the notification:", e),
      );
    }

    const args = runArgs();
    const ended: EndedRun = {
      id: run.id,
      boards: feed.boards,
      args,
      exitCode: run.summary.exitCode,
      retry: run.retried !== undefined,
    };
    const rows = reportRows(feed.boards, args, performance.timeOrigin, runWork?.());
    const id = runId();
    invoke(Commands.writeBurnReport, id === null ? { rows } : { rows, run_id: id })
      .then((path) => {
        logger.info("Burn report:", path);
        return { path } as ReportOutcome;
      })
      .catch((e: unknown) => {
        logger.error("Failed to write the burn report:", e);
        return { error: e instanceof Error ? e.message : String(e) } as ReportOutcome;
      })
      .then((outcome) => {
        // Cleared meanwhile: the log names the report instead of the summary bar.
        if (feed.runState.id === run.id && !feed.runState.summary && "path" in outcome) {
          feed.pushLine(t("pages.logs.summary.report", { file: outcome.path }));
        }
        setReport({ run: run.id, outcome });
        afterReport?.(ended);
      });
  });

  return report && report.run === feed.runState.id ? report.outcome : null;
}
