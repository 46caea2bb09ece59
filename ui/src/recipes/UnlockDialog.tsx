import { Alert, Input, Modal } from "antd";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke } from "../host";
import { Commands } from "../host/commands";
import logger from "../shell/logger";
import { type MismatchLine, unlockMessage } from "./operatorView";
import { refreshStationMode, stationModeSnapshot } from "./stationMode";

export interface UnlockDialogProps {
  open: boolean;
  onClose(): void;
}

/** "Leave operator mode": the engineer password; wrong tries count towards a lock-out. */
export default function UnlockDialog({ open, onClose }: UnlockDialogProps) {
  const { t } = useTranslation();
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<MismatchLine | null>(null);

  // A prompt still locked out from earlier tries says so when it opens, not only after the
  // next try.
  useEffect(() => {
    if (!open) return;
    let live = true;
    void refreshStationMode().then(() => {
      const now = stationModeSnapshot();
      if (live && now.loaded && now.state.locked_for_ms > 0) {
        setMessage(unlockMessage("locked", 0, now.state.locked_for_ms));
      }
    });
    return () => {
      live = false;
    };
  }, [open]);

  const close = () => {
    setPassword("");
    setMessage(null);
    onClose();
  };

  const submit = async () => {
    setBusy(true);
    try {
      const verdict = await invoke(Commands.unlockStation, { password });
      setPassword("");
      if (verdict.result === "accepted") {
        await refreshStationMode();
        close();
        return;
      }
      setMessage(unlockMessage(verdict.result, verdict.tries_left, verdict.locked_for_ms));
    } catch (e) {
      logger.error("Leaving operator mode failed:", e);
      setMessage({ key: "recipes.unlock.failed", values: { error: e instanceof Error ? e.message : String(e) } });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal
      open={open}
      title={t("recipes.unlock.title")}
      okText={t("recipes.unlock.ok")}
      cancelText={t("common.cancel")}
      okButtonProps={{ disabled: password === "", loading: busy, "data-testid": "unlock-ok" }}
      onOk={() => void submit()}
      onCancel={close}
      destroyOnHidden
    >
      <Input.Password
        data-testid="unlock-password"
        autoFocus
        value={password}
        placeholder={t("recipes.unlock.password")}
        onChange={(e) => setPassword(e.target.value)}
        onPressEnter={() => password !== "" && void submit()}
      />
      {message && (
        <Alert
          style={{ marginTop: 12 }}
          type="error"
          data-testid="unlock-message"
          message={t(message.key, message.values)}
        />
      )}
    </Modal>
  );
}
