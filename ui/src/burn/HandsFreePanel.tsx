// Hands-free mode's controls on the burn page: the setting and its settle time (with the
// note for links it cannot follow), and the count-down with its Stop.

import { Alert, Button, Checkbox, Col, Form, InputNumber, Row, Space, Tag, Typography } from "antd";
import { useTranslation } from "react-i18next";
import FormLabelWithHelp from "../shell/FormLabelWithHelp";
import { type HandsFreeSettings, SETTLE_SECONDS_MAX, SETTLE_SECONDS_MIN } from "./handsFreeSettings";
import type { HandsFreeView } from "./useHandsFree";

export interface HandsFreeSettingsProps {
  settings: HandsFreeSettings;
  supported: boolean;
  /** The locked station's recipe turns the mode on: shown on, not to be changed. */
  required?: boolean;
  onChange(settings: HandsFreeSettings): void;
}

export function HandsFreeSettingsRow({ settings, supported, required = false, onChange }: HandsFreeSettingsProps) {
  const { t } = useTranslation();
  const enabled = settings.enabled || required;
  return (
    <>
      <Row gutter={16}>
        <Col span={12}>
          <Form.Item
            label={<FormLabelWithHelp label={t("handsFree.enable")} helpText={t("handsFree.enableHelp")} />}
          >
            <Space size="small">
              <Checkbox
                data-testid="hands-free-switch"
                checked={enabled}
                disabled={required || undefined}
                onChange={(e) => onChange({ ...settings, enabled: e.target.checked })}
              />
              {required && <Tag data-testid="hands-free-required">{t("recipes.requiredByRecipe")}</Tag>}
            </Space>
          </Form.Item>
        </Col>
        <Col span={12}>
          <Form.Item label={t("handsFree.settle")}>
            <InputNumber
              data-testid="hands-free-settle"
              min={SETTLE_SECONDS_MIN}
              max={SETTLE_SECONDS_MAX}
              step={1}
              precision={0}
              suffix={t("handsFree.seconds")}
              value={settings.settleMs / 1000}
              onChange={(v) => {
                if (typeof v === "number" && Number.isFinite(v)) onChange({ ...settings, settleMs: Math.round(v) * 1000 });
              }}
            />
          </Form.Item>
        </Col>
      </Row>
      {enabled && !supported && (
        <Alert data-testid="hands-free-unsupported" type="warning" showIcon message={t("handsFree.usbUnsupported")} />
      )}
    </>
  );
}

/**
 * The count-down with its Stop, or what hands-free mode waits for; nothing while a run is
 * under way or the mode is off. A line of its own above the bottom bar, so the whole text
 * shows at the window's smallest size.
 */
export function HandsFreeCountdown({ view }: { view: HandsFreeView }) {
  const { t } = useTranslation();
  if (!view.active) return null;
  if (view.countdownMs !== null) {
    return (
      <Alert
        className="burn-hands-free"
        data-testid="hands-free-countdown"
        type="warning"
        showIcon
        message={
          <Typography.Text strong>
            {t("handsFree.countdown", { seconds: (Math.ceil(view.countdownMs / 100) / 10).toFixed(1) })}
          </Typography.Text>
        }
        action={
          <Button danger size="small" data-testid="hands-free-stop" onClick={view.cancel}>
            {t("handsFree.stop")}
          </Button>
        }
      />
    );
  }
  if (view.slots?.includes("flashing")) return null;
  return (
    <Alert
      className="burn-hands-free"
      data-testid="hands-free-status"
      type="info"
      message={t(view.held ? "handsFree.held" : "handsFree.waiting")}
    />
  );
}
