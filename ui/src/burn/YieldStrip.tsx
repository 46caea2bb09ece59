import { useTranslation } from "react-i18next";
import type { StationYield, YieldCounts } from "../records/yield";
import "./YieldStrip.css";

/** "97.5 %", or "—" while no board was first tried in the period. */
export function fpyText(fpy: number | null): string {
  return fpy === null ? "—" : `${(Math.floor(fpy * 1000) / 10).toFixed(1)} %`;
}

function Period({ name, counts, testId }: { name: string; counts: YieldCounts; testId: string }) {
  const { t } = useTranslation();
  return (
    <span className="yield-period" data-testid={testId}>
      <span className="yield-period-name">{name}</span>
      <span className="yield-passed" data-testid={`${testId}-passed`} title={t("line.yield.passedHelp")}>
        ✓ {counts.passed}
      </span>
      <span className="yield-failed" data-testid={`${testId}-failed`} title={t("line.yield.failedHelp")}>
        × {counts.failed}
      </span>
      <span className="yield-fpy" data-testid={`${testId}-fpy`} title={t("line.yield.fpyHelp", { ...counts })}>
        {t("line.yield.fpy")} {fpyText(counts.fpy)}
      </span>
    </span>
  );
}

/** The station's yield in one line: this shift, today and the current work order. */
export default function YieldStrip({ counts }: { counts: StationYield | null }) {
  const { t } = useTranslation();
  if (!counts) return null;
  return (
    <div className="yield-strip" data-testid="yield-strip" role="status">
      <Period name={t("line.yield.shift")} counts={counts.shift} testId="yield-shift" />
      <Period name={t("line.yield.today")} counts={counts.today} testId="yield-today" />
      {counts.work_order && (
        <Period
          name={`${t("line.workOrder")} ${counts.work_order.work_order}`}
          counts={counts.work_order}
          testId="yield-work-order"
        />
      )}
    </div>
  );
}
