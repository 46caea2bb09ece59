import { useTranslation } from "react-i18next";
import type { RecordsStatus } from "../records/api";
import { recordsStatusText, rejectedRecordsText, storeTexts } from "../records/statusText";
import "./runRecords.css";

/**
 * In the summary bar: the central records' state (nothing when they are off) and, when
 * the run could not be recorded, why. Quiet on purpose: the run itself is done.
 */
export default function RunRecordsLine({ status, error }: { status: RecordsStatus | null; error: string | null }) {
  const { t } = useTranslation();
  const text = status ? recordsStatusText(status, t) : null;
  const rejected = status ? rejectedRecordsText(status, t) : null;
  const store = status ? storeTexts(status, t) : { locked: null, notices: [] };
  const storeText = store.locked ?? store.notices.at(-1) ?? null;
  if (!text && !rejected && !storeText && !error) return null;
  return (
    <div className="logs-run-records" data-testid="run-records">
      {text && (
        <span data-testid="run-records-status" data-state={status?.state} title={status?.last_error ?? undefined}>
          {text}
        </span>
      )}
      {rejected && <span data-testid="run-records-rejected">{rejected}</span>}
      {storeText && <span data-testid="run-records-store">{storeText}</span>}
      {error && <span data-testid="run-records-error">{t("records.notRecorded", { error })}</span>}
    </div>
  );
}
