import { WarningOutlined } from "@ant-design/icons";
import { Progress } from "antd";
import { useTranslation } from "react-i18next";
import type { FlashedBefore } from "../records/api";
import FlashedBeforeMark from "./FlashedBeforeMark";
import { type BoardProgress, type BoardStatus, percentText } from "./lines";
import "./runStatus.css";

export const BADGE_COLOURS: Record<BoardStatus, { color: string; background: string }> = {
  running: { color: "#2b6cb0", background: "#bee3f8" },
  success: { color: "#25855a", background: "#c6f6d5" },
  failed: { color: "#c53030", background: "#fed7d7" },
};

// antd picks its own colours from these; "normal" keeps a running board at
// 100 % in the default colour instead of turning it green.
const BAR_STATUS = { running: "normal", success: "success", failed: "exception" } as const;

export interface BoardRowProps {
  board: BoardProgress;
  /** "m:ss" since the run's set-up, or null before a run. */
  elapsed?: string | null;
  /** The watchdog's warning, when the board has shown no progress for its time. */
  stalled?: string | null;
  /** An earlier successful record of the board's UID. */
  flashedBefore?: FlashedBefore | null;
}

export default function BoardRow({ board, elapsed = null, stalled = null, flashedBefore = null }: BoardRowProps) {
  const { t } = useTranslation();
  return (
    <div className="logs-board" data-testid={`board-${board.id}`} data-status={board.status}>
      <span className="logs-board-name">
        {t("burn.board")} {board.id}
      </span>
      <Progress
        percent={board.progress}
        status={BAR_STATUS[board.status]}
        size={{ height: 16 }}
        percentPosition={{ type: "inner", align: "center" }}
        format={() => percentText(board.progress)}
        data-testid={`board-${board.id}-bar`}
      />
      <span
        className="logs-badge"
        data-testid={`board-${board.id}-status`}
        style={BADGE_COLOURS[board.status]}
      >
        {t(`burn.boardStatus.${board.status}`)}
      </span>
      <span className="logs-elapsed" data-testid={`board-${board.id}-elapsed`}>
        {elapsed ?? ""}
      </span>
      {flashedBefore && <FlashedBeforeMark before={flashedBefore} row={board.id} />}
      {stalled && (
        <span className="logs-watchdog" data-testid={`board-${board.id}-watchdog`} title={stalled}>
          <WarningOutlined /> {stalled}
        </span>
      )}
    </div>
  );
}
