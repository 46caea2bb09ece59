// Every ended run (retries too) goes to the records backend once its burn report is done:
// the backend has kept the run's records from its start and completes them with what only
// the window knows (the last error line of each board).
// The answer's run id is kept, so a retry names the run it retries; boards whose UID was
// flashed successfully before get a mark. Nothing waits on the records: a failure is
// logged and shown in the summary bar.

import { useCallback, useEffect, useRef, useState } from "react";
import logger from "../shell/logger";
import { type FlashedBefore, recordBurnRun } from "../records/api";
import type { RunState } from "./run";
import { type EndedRun, runToRecord } from "./runRecord";

export interface RunRecordState {
  /** Row number to its "flashed before" mark, for the rows recorded since they last started. */
  flashedBefore: ReadonlyMap<number, FlashedBefore>;
  /** Why the last ended run was not recorded, while it is on show. */
  error: string | null;
  /** For useRunEnd: records an ended run. */
  record(run: EndedRun): void;
}

/** `runId` answers the id the run on show was started with, if the window was told one. */
export function useRunRecord(run: RunState, runId: () => string | null = () => null): RunRecordState {
  const [flashedBefore, setFlashedBefore] = useState<ReadonlyMap<number, FlashedBefore>>(new Map());
  const [failure, setFailure] = useState<{ run: number; error: string } | null>(null);
  // The run id of the last run recorded: the one a retry retries.
  const lastRunId = useRef<string | null>(null);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  // Rows that start again lose their mark: a new run clears all, a retry its own rows.
  const retried = run.retried;
  useEffect(() => {
    if (run.id === 0) return;
    setFlashedBefore((marks) => {
      if (marks.size === 0) return marks;
      if (!retried) return new Map();
      const kept = new Map(marks);
      for (const row of retried) kept.delete(row);
      return kept;
    });
  }, [run.id, retried]);

  const currentRunId = useRef(runId);
  currentRunId.current = runId;
  const record = useCallback((ended: EndedRun) => {
    const request = runToRecord(ended, lastRunId.current, performance.timeOrigin, currentRunId.current());
    recordBurnRun(request)
      .then((answer) => {
        lastRunId.current = answer.run_id;
        logger.info("Run recorded:", answer.run_id);
        if (!live.current) return;
        const marked = answer.records.filter((r) => r.flashed_before !== null);
        if (marked.length === 0) return;
        setFlashedBefore((marks) => {
          const next = new Map(marks);
          for (const r of marked) next.set(r.board, r.flashed_before!);
          return next;
        });
      })
      .catch((e: unknown) => {
        const error = e instanceof Error ? e.message : String(e);
        logger.error("Failed to record the run:", error);
        if (live.current) setFailure({ run: ended.id, error });
      });
  }, []);

  return { flashedBefore, error: failure && failure.run === run.id ? failure.error : null, record };
}
