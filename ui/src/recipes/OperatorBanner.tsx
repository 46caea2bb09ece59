import { Alert, Button, Tag } from "antd";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { OperatorView } from "./operatorView";
import UnlockDialog from "./UnlockDialog";
import "./RecipesPage.css";

/** On the burn page of a locked station: the recipe it runs, and the way back out. */
export default function OperatorBanner({ view }: { view: OperatorView }) {
  const { t } = useTranslation();
  const [unlocking, setUnlocking] = useState(false);
  if (view.kind === "engineer" || view.kind === "loading") return null;

  const leave = view.fromSystem ? (
    <Tag data-testid="mode-from-system">{t("recipes.fromSystem")}</Tag>
  ) : (
    <Button size="small" data-testid="leave-operator" onClick={() => setUnlocking(true)}>
      {t("recipes.leaveOperator")}
    </Button>
  );

  return (
    <>
      {view.kind === "broken" ? (
        <Alert
          className="operator-banner"
          data-testid="operator-broken"
          type="error"
          message={t("recipes.brokenLock", { error: view.error })}
          action={leave}
        />
      ) : (
        <Alert
          className="operator-banner"
          data-testid="operator-banner"
          type="info"
          message={
            <span>
              {t("recipes.operatorMode")}: <strong data-testid="operator-recipe">{view.name}</strong>{" "}
              {t("recipes.versionShort", { version: view.version })}
            </span>
          }
          description={
            <span data-testid="operator-identity">
              {t("recipes.identity", { image: view.image, tool: view.tool })}
            </span>
          }
          action={leave}
        />
      )}
      <UnlockDialog open={unlocking} onClose={() => setUnlocking(false)} />
    </>
  );
}
