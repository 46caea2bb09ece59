// The runs the station did not finish (it stopped while they ran): which slots of which
// run have records marked interrupted, shown on the burn page until acknowledged.

import { Alert, Button } from "antd";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import logger from "../shell/logger";
import { acknowledgeInterruptedRuns, type InterruptedRun, readInterruptedRuns } from "./interruptedRuns";

/** "2027-01-04T23:50:01.120+08:00" → "2027-01-04 23:50:01": the station's own clock. */
function shortTime(iso: string | null): string {
  return iso ? iso.slice(0, 19).replace("T", " ") : "?";
}

export function InterruptedRunsNotice() {
  const { t } = useTranslation();
  const [runs, setRuns] = useState<InterruptedRun[]>([]);

  useEffect(() => {
    let live = true;
    readInterruptedRuns()
      .then((found) => live && setRuns(found))
      .catch((e: unknown) => logger.error("Failed to read the interrupted runs:", e));
    return () => {
      live = false;
    };
  }, []);

  const acknowledge = useCallback((runId: string) => {
    acknowledgeInterruptedRuns([runId])
      .then(() => setRuns((shown) => shown.filter((r) => r.run_id !== runId)))
      .catch((e: unknown) => logger.error("Failed to acknowledge the interrupted run:", e));
  }, []);

  if (runs.length === 0) return null;
  return (
    <div className="interrupted-runs" data-testid="interrupted-runs">
      {runs.map((run) => (
        <Alert
          key={run.run_id}
          type="warning"
          showIcon
          message={t("interruptedRuns.title")}
          description={t("interruptedRuns.description", {
            started: shortTime(run.started_at),
            seen: shortTime(run.seen_at),
            slots: run.boards.join(", "),
            count: run.boards.length,
          })}
          action={
            <Button size="small" onClick={() => acknowledge(run.run_id)}>
              {t("interruptedRuns.acknowledge")}
            </Button>
          }
        />
      ))}
    </div>
  );
}
