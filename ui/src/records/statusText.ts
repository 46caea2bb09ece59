// The records state in words: "Central records: up to date", "12 waiting, server
// unreachable since 10:32", "3 waiting: the server refused the login", or null when there
// is nothing to say; and the records the server refused, apart.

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
  const n = status.waiting;
  switch (status.state) {
    case "off":
      return showOff ? t("records.status.off") : null;
    case "connecting":
      return t("records.status.connecting");
    case "up_to_date":
      return t("records.status.upToDate");
    case "waiting":
      switch (status.cause) {
        case "unreachable":
          return status.unreachable_since
            ? t("records.status.unreachable", { n, since: clockText(status.unreachable_since, now) })
            : t("records.status.unreachableNow", { n });
        case "login":
          return t("records.status.loginRefused", { n });
        case "permission":
          return t("records.status.permissionDenied", { n });
        case "refused":
          return t("records.status.recordsRefused", { n });
        case "store":
          return t("records.status.storeFailed", { n });
        default:
          // Before the state had causes: a time means the server could not be reached.
          return status.unreachable_since
            ? t("records.status.unreachable", { n, since: clockText(status.unreachable_since, now) })
            : t("records.status.waiting", { n });
      }
    default:
      return null;
  }
}

/** "1 record refused by the server: …", or null when the server refused none. */
export function rejectedRecordsText(status: RecordsStatus, t: Translate): string | null {
  const n = status.rejected ?? 0;
  if (n <= 0) return null;
  const error = status.rejected_error ?? "";
  return n === 1 ? t("records.status.rejectedOne", { error }) : t("records.status.rejected", { n, error });
}

/** What the station store says: that it is locked since when, and each notice not yet acknowledged. */
export function storeTexts(status: RecordsStatus, t: Translate, now: Date = new Date()): { locked: string | null; notices: string[] } {
  const store = status.store;
  if (!store) return { locked: null, notices: [] };
  const locked =
    store.state === "locked" ? t("records.store.locked", { since: store.locked_since ? clockText(store.locked_since, now) : "" }) : null;
  return { locked, notices: store.notices.map((n) => t("records.store.notice", { message: n.message })) };
}
