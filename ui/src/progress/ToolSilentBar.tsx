import { Button } from "antd";
import { useTranslation } from "react-i18next";
import "./runStatus.css";

/** The tool has printed nothing for the watchdog time: say so, with Stop at hand. */
export default function ToolSilentBar({ duration, onStop }: { duration: string; onStop: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="logs-tool-silent" data-testid="tool-silent" role="alert">
      <span>{t("pages.logs.watchdog.tool", { duration })}</span>
      <Button danger size="small" onClick={onStop} data-testid="tool-silent-stop">
        {t("burn.stopAll")}
      </Button>
    </div>
  );
}
