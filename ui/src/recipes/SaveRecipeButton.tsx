import { Button, Checkbox, Form, Input, Modal, Progress } from "antd";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { buildBurnArgs } from "../burn/args";
import type { BurnSettings } from "../burn/settings";
import { invoke, listen } from "../host";
import { Commands, Events } from "../host/commands";
import logger from "../shell/logger";
import toast from "../shell/toast";
import { POLICY_MEMBERS, type RecipePolicy } from "./api";
import { recipeSettingsOf } from "./operatorView";
import { NO_POLICY, POLICY_LABELS } from "./policy";

// Ports differ between stations: a new recipe lets operators set their own unless unticked.
const INITIAL_POLICY: RecipePolicy = { ...NO_POLICY, allow_port_changes: true };

/**
 * "Save as recipe" on the burn page: the settings of the moment, frozen under a name with
 * the tool arguments they make (the backend holds a locked station's runs to those).
 */
export default function SaveRecipeButton({
  getSettings,
  usb3Supported,
}: {
  getSettings(): BurnSettings;
  usb3Supported: boolean;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [name, setName] = useState("");
  const [author, setAuthor] = useState("");
  const [policy, setPolicy] = useState<RecipePolicy>(INITIAL_POLICY);
  const [saving, setSaving] = useState(false);
  const [progress, setProgress] = useState(0);

  useEffect(() => {
    if (!saving) return;
    let unlisten: (() => void) | undefined;
    let live = true;
    void listen(Events.recipeGuard, (p) => {
      if (p.purpose === "save" && p.total_bytes > 0) setProgress(Math.floor((p.done_bytes * 100) / p.total_bytes));
    }).then((u) => {
      if (live) unlisten = u;
      else u();
    });
    return () => {
      live = false;
      unlisten?.();
    };
  }, [saving]);

  const save = async () => {
    setSaving(true);
    setProgress(0);
    try {
      const settings = getSettings();
      // A duplicate port is shown by the builder itself, as at Start.
      const toolArgs = buildBurnArgs(settings, {
        logLevel: logger.getLevel(),
        usb3Supported,
        notifyError: (message) => toast.error(message, 3000),
      });
      const recipe = await invoke(Commands.saveRecipe, {
        settings: recipeSettingsOf(settings),
        toolArgs,
        name: name.trim(),
        author: author.trim(),
        policy,
      });
      toast.success(t("recipes.saved", { name: recipe.name, version: recipe.version }));
      setOpen(false);
    } catch (e) {
      logger.error("Save as recipe failed:", e);
      toast.error(t("recipes.saveFailed", { error: e instanceof Error ? e.message : String(e) }));
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <Button data-testid="save-recipe" onClick={() => setOpen(true)}>
        {t("recipes.saveAs")}
      </Button>
      {open && (
      <Modal
        open
        title={t("recipes.saveAs")}
        okText={t("recipes.save")}
        cancelText={t("common.cancel")}
        okButtonProps={{ disabled: name.trim() === "" || author.trim() === "", loading: saving, "data-testid": "save-recipe-ok" }}
        onOk={() => void save()}
        onCancel={() => setOpen(false)}
      >
        <Form layout="vertical" component="div">
          <Form.Item label={t("recipes.name")}>
            <Input data-testid="recipe-name" value={name} maxLength={120} onChange={(e) => setName(e.target.value)} />
          </Form.Item>
          <Form.Item label={t("recipes.author")}>
            <Input data-testid="recipe-author" value={author} maxLength={120} onChange={(e) => setAuthor(e.target.value)} />
          </Form.Item>
          {POLICY_MEMBERS.map((member) => (
            <div key={member}>
              <Checkbox
                data-testid={`recipe-policy-${member}`}
                checked={policy[member]}
                onChange={(e) => setPolicy((p) => ({ ...p, [member]: e.target.checked }))}
              >
                {t(POLICY_LABELS[member])}
              </Checkbox>
            </div>
          ))}
        </Form>
        {saving && <Progress percent={progress} size="small" status="active" />}
      </Modal>
      )}
    </>
  );
}
