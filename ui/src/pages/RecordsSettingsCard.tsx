import { Alert, Button, Card, Form, Input, Space, Tag, Typography } from "antd";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import FormLabelWithHelp from "../shell/FormLabelWithHelp";
import logger from "../shell/logger";
import {
  acknowledgeRecordsNotices,
  getRecordsSettings,
  type RecordsSettings,
  saveRecordsSettings,
  testRecordsConnection,
} from "../records/api";
import { recordsStatusText, rejectedRecordsText, storeTexts } from "../records/statusText";
import { useRecordsStatus } from "../records/useRecordsStatus";

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

type Outcome = { ok: true; text: string } | { ok: false; text: string } | null;

/**
 * The central records: station name, connection and password, "Test connection", and
 * the records state. A value the environment sets is shown and cannot be edited. The
 * password goes to the backend once (to the system's credential store) and is then
 * forgotten here: it is never shown, logged or kept by the interface.
 */
export default function RecordsSettingsCard() {
  const { t } = useTranslation();
  const [loaded, setLoaded] = useState<RecordsSettings | null>(null);
  const [station, setStation] = useState("");
  const [connection, setConnection] = useState("");
  const [password, setPassword] = useState("");
  const [saving, setSaving] = useState(false);
  const [testing, setTesting] = useState(false);
  const [saveOutcome, setSaveOutcome] = useState<Outcome>(null);
  const [testOutcome, setTestOutcome] = useState<Outcome>(null);
  const status = useRecordsStatus();
  const live = useRef(true);

  const load = () =>
    getRecordsSettings()
      .then((s) => {
        if (!live.current) return;
        setLoaded(s);
        setStation(s.station.value);
        setConnection(s.connection.value);
      })
      .catch((e) => {
        logger.error("Failed to read the records settings:", e);
        if (live.current) setSaveOutcome({ ok: false, text: t("records.settings.loadFailed", { error: errorText(e) }) });
      });

  useEffect(() => {
    live.current = true;
    void load();
    return () => {
      live.current = false;
    };
    // Once per visit of the page.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  /** `newPassword`: undefined keeps the stored one, "" removes it. */
  const save = async (newPassword: string | undefined) => {
    setSaving(true);
    setSaveOutcome(null);
    try {
      await saveRecordsSettings(station, connection, newPassword);
      if (!live.current) return;
      setPassword("");
      setSaveOutcome({ ok: true, text: t("records.settings.saved") });
      await load();
    } catch (e) {
      logger.error("Failed to save the records settings:", errorText(e));
      if (live.current) setSaveOutcome({ ok: false, text: t("records.settings.saveFailed", { error: errorText(e) }) });
    } finally {
      if (live.current) setSaving(false);
    }
  };

  const test = async () => {
    setTesting(true);
    setTestOutcome(null);
    try {
      const answer = await testRecordsConnection(connection, password === "" ? undefined : password);
      if (live.current) setTestOutcome({ ok: true, text: t("records.settings.testAnswer", { answer: String(answer) }) });
    } catch (e) {
      logger.info("Records connection test failed:", errorText(e));
      if (live.current) setTestOutcome({ ok: false, text: t("records.settings.testFailed", { error: errorText(e) }) });
    } finally {
      if (live.current) setTesting(false);
    }
  };

  const systemTag = (fromSystem: boolean | undefined) =>
    fromSystem ? (
      <Tag color="blue" data-testid="records-from-system">
        {t("records.settings.fromSystem")}
      </Tag>
    ) : null;
  const label = (key: string, help: string, fromSystem?: boolean) => (
    <Space size={4}>
      <FormLabelWithHelp label={t(key)} helpText={t(help)} />
      {systemTag(fromSystem)}
    </Space>
  );
  const statusText = status ? recordsStatusText(status, t, { showOff: true }) : null;
  const rejectedText = status ? rejectedRecordsText(status, t) : null;
  const store = status ? storeTexts(status, t) : { locked: null, notices: [] };
  const acknowledge = () =>
    acknowledgeRecordsNotices().catch((e) => logger.error("Failed to acknowledge the record store's notices:", errorText(e)));
  const hasPassword = loaded?.has_password ?? false;

  return (
    <Card title={t("records.settings.title")} data-testid="records-settings" style={{ marginBottom: 12 }}>
      {(statusText || rejectedText) && (
        <div style={{ marginBottom: 12, whiteSpace: "pre-wrap", wordBreak: "break-word" }}>
          {statusText && (
            <Typography.Text
              data-testid="records-status"
              data-state={status?.state}
              data-cause={status?.cause ?? undefined}
              type={status?.cause ? "danger" : undefined}
            >
              {statusText}
            </Typography.Text>
          )}
          {status?.state === "waiting" && status.last_error && (
            <div>
              <Typography.Text type="secondary" data-testid="records-last-error">
                {status.last_error}
              </Typography.Text>
            </div>
          )}
          {rejectedText && (
            <div>
              <Typography.Text type="warning" data-testid="records-rejected">
                {rejectedText}
              </Typography.Text>
            </div>
          )}
        </div>
      )}
      {store.locked && (
        <Alert style={{ marginBottom: 12 }} type="warning" showIcon message={store.locked} data-testid="records-store-locked" />
      )}
      {store.notices.map((text, i) => (
        <Alert
          key={status?.store?.notices[i]?.id ?? i}
          style={{ marginBottom: 12, whiteSpace: "pre-wrap", wordBreak: "break-word" }}
          type="warning"
          showIcon
          message={text}
          data-testid="records-store-notice"
          action={
            <Button size="small" data-testid="records-store-acknowledge" onClick={() => void acknowledge()}>
              {t("records.store.acknowledge")}
            </Button>
          }
        />
      ))}
      <Form.Item label={label("records.settings.station", "records.settings.stationHelp", loaded?.station.from_system)}>
        <Input
          data-testid="records-station"
          value={station}
          disabled={loaded?.station.from_system ?? false}
          onChange={(e) => setStation(e.target.value)}
        />
      </Form.Item>
      <Form.Item
        label={label("records.settings.connection", "records.settings.connectionHelp", loaded?.connection.from_system)}
      >
        <Input
          data-testid="records-connection"
          value={connection}
          disabled={loaded?.connection.from_system ?? false}
          onChange={(e) => setConnection(e.target.value)}
        />
      </Form.Item>
      <Form.Item label={label("records.settings.password", "records.settings.passwordHelp")}>
        <Space.Compact style={{ width: "100%" }}>
          <Input.Password
            data-testid="records-password"
            value={password}
            autoComplete="new-password"
            visibilityToggle={false}
            placeholder={hasPassword ? t("records.settings.passwordStored") : ""}
            onChange={(e) => setPassword(e.target.value)}
          />
          {hasPassword && (
            <Button data-testid="records-remove-password" disabled={saving} onClick={() => void save("")}>
              {t("records.settings.removePassword")}
            </Button>
          )}
        </Space.Compact>
      </Form.Item>
      <Space wrap>
        <Button
          type="primary"
          data-testid="records-save"
          loading={saving}
          onClick={() => void save(password === "" ? undefined : password)}
        >
          {t("records.settings.save")}
        </Button>
        <Button data-testid="records-test" loading={testing} onClick={() => void test()}>
          {testing ? t("records.settings.testing") : t("records.settings.test")}
        </Button>
      </Space>
      {saveOutcome && (
        <Alert
          style={{ marginTop: 12 }}
          type={saveOutcome.ok ? "success" : "error"}
          showIcon
          message={saveOutcome.text}
          data-testid="records-save-outcome"
        />
      )}
      {testOutcome && (
        <Alert
          style={{ marginTop: 12, whiteSpace: "pre-wrap", wordBreak: "break-word" }}
          type={testOutcome.ok ? "success" : "error"}
          showIcon
          message={testOutcome.text}
          data-testid="records-test-outcome"
        />
      )}
    </Card>
  );
}
