import { Progress } from "antd";
import { useTranslation } from "react-i18next";
import { type BoardProgress, type BoardStatus, percentText } from "./lines";

export const BADGE_COLOURS: Record<BoardStatus, { color: string; background: string }> = {
  running: { color: "#2b6cb0", background: "#bee3f8" },
  success: { color: "#25855a", background: "#c6f6d5" },
  failed: { color: "#c53030", background: "#fed7d7" },
};

// antd picks its own colours from these; "normal" keeps a running board at
// 100 % in the default colour instead of turning it green.
const BAR_STATUS = { running: "normal", success: "success", failed: "exception" } as const;

export default function BoardRow({ board }: { board: BoardProgress }) {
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
    </div>
  );
}
