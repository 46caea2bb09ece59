import { HistoryOutlined } from "@ant-design/icons";
import { Tooltip } from "antd";
import { useTranslation } from "react-i18next";
import type { FlashedBefore } from "../records/api";
import { clockText, dateTimeText } from "../records/format";
import "./runRecords.css";

/** In a board row: this board's UID already has a successful record, here or centrally. */
export default function FlashedBeforeMark({ before, row }: { before: FlashedBefore; row: number }) {
  const { t } = useTranslation();
  const key = before.source === "central" ? "records.flashedBeforeCentral" : "records.flashedBefore";
  return (
    <Tooltip title={t(key, { station: before.station, time: dateTimeText(before.finished_at) })}>
      <span className="logs-flashed-before" data-testid={`board-${row}-flashed-before`} data-source={before.source}>
        <HistoryOutlined /> {t(key, { station: before.station, time: clockText(before.finished_at ?? "") })}
      </span>
    </Tooltip>
  );
}
