import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { type RunSummary, summaryIsSuccess } from "./run";
import { summaryText } from "./summaryText";
import "./runStatus.css";

/** Where the run's burn report went: the written file, or why it was not written. */
export type ReportOutcome = { path: string } | { error: string };

export default function RunSummaryBar({
  summary,
  report,
  records = null,
}: {
  summary: RunSummary;
  report?: ReportOutcome | null;
  /** The run's records line. */
  records?: ReactNode;
}) {
  const { t } = useTranslation();
  return (
    <div
      className="logs-run-summary"
      data-testid="run-summary"
      data-outcome={summaryIsSuccess(summary) ? "success" : "failure"}
      role="status"
    >
      <div data-testid="run-summary-text">{summaryText(summary, t)}</div>
      {report && (
        <div className="logs-run-report" data-testid="run-report">
          {"path" in report
            ? t("pages.logs.summary.report", { file: report.path })
            : t("pages.logs.summary.reportFailed", { error: report.error })}
        </div>
      )}
      {records}
    </div>
  );
}
