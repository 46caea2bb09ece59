// The records state in words: "Central records: up to date", "12 waiting, server
// unreachable since 10:32", or null when there is nothing to say.

import type { RecordsStatus } from "./api";
import { clockText } from "./format";

type Translate = (key: string, values?: Record<string, unknown>) => string;

/**
 * `showOff`: whether "off" (no central database set) is said too; the settings page says
 * it, the progress window keeps quiet about it.
 */
export function recordsStatusText(
  status: RecordsStatus,
  t: Translate,
  { showOff = false, now = new Date() }: { showOff?: boolean; now?: Date } = {},
): string | null {
  switch (status.state) {
    case "off":
      return showOff ? t("records.status.off") : null;
    case "up_to_date":
      return t("records.status.upToDate");
    case "waiting":
      return status.unreachable_since
        ? t("records.status.unreachable", {
            n: status.waiting,
            since: clockText(status.unreachable_since, now),
          })
        : t("records.status.waiting", { n: status.waiting });
    default:
      return null;
  }
}
