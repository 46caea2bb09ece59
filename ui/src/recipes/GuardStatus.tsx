import { Alert, Progress } from "antd";
import { useTranslation } from "react-i18next";
import { verdictLines } from "./operatorView";
import "./RecipesPage.css";
import { clearGuardState, useGuardState } from "./startGuard";

/** Under the Start button on a locked station: the check under way, or why it refused. */
export default function GuardStatus() {
  const { t } = useTranslation();
  const guard = useGuardState();
  if (guard.state === "idle") return null;
  if (guard.state === "checking") {
    const percent = guard.totalBytes > 0 ? Math.floor((guard.doneBytes * 100) / guard.totalBytes) : 0;
    return (
      <div className="guard-status" data-testid="guard-checking">
        <span>{t("recipes.guard.checking")}</span>
        <Progress percent={percent} size="small" status="active" />
      </div>
    );
  }
  const lines =
    guard.state === "failed"
      ? [{ key: "recipes.guard.checkFailed", values: { error: guard.error } }]
      : verdictLines(guard.verdict);
  return (
    <Alert
      className="guard-status"
      data-testid="guard-refused"
      type="error"
      closable
      onClose={clearGuardState}
      message={t("recipes.guard.refused")}
      description={
        <ul className="guard-lines">
          {lines.map((line, i) => (
            <li key={i}>{t(line.key, line.values)}</li>
          ))}
        </ul>
      }
    />
  );
}
