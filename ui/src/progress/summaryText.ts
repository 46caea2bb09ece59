// The run summary in words: "Finished: 2 succeeded, 1 failed · 2:31", with the boards
// that did not finish and a non-zero exit code when there are any.

import type { RunSummary } from "./run";
import { formatElapsed } from "./timing";

type Translate = (key: string, values?: Record<string, unknown>) => string;

export function summaryText(summary: RunSummary, t: Translate): string {
  let text = t("pages.logs.summary.counts", { succeeded: summary.succeeded, failed: summary.failed });
  if (summary.unfinished > 0) text += t("pages.logs.summary.unfinished", { n: summary.unfinished });
  text += t("pages.logs.summary.total", { time: formatElapsed(summary.totalMs) });
  if (summary.exitCode !== 0) text += t("pages.logs.summary.exitCode", { code: summary.exitCode });
  return text;
}
