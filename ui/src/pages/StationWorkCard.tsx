import { Card, Checkbox, Form, Input, Typography } from "antd";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { parseShiftStarts, updateStationWork } from "../burn/stationWork";
import { useStationWork } from "../burn/useStationWork";

/** Settings of the station's work: scanning serials before each run, and when shifts start. */
export default function StationWorkCard() {
  const { t } = useTranslation();
  const work = useStationWork();
  const [starts, setStarts] = useState(work.shiftStarts.join(", "));
  const parsed = parseShiftStarts(starts);
  return (
    <Card style={{ marginBottom: 12 }} title={<Typography.Text strong>{t("line.settings.title")}</Typography.Text>}>
      <Form layout="vertical" component="div">
        <Form.Item>
          <Checkbox
            data-testid="scan-serials-setting"
            checked={work.scanSerials}
            onChange={(e) => updateStationWork({ scanSerials: e.target.checked })}
          >
            {t("line.settings.scanSerials")}
          </Checkbox>
        </Form.Item>
        <Form.Item
          label={t("line.settings.shiftStarts")}
          validateStatus={parsed ? undefined : "error"}
          help={parsed ? t("line.settings.shiftStartsHelp") : t("line.settings.shiftStartsInvalid")}
        >
          <Input
            data-testid="shift-starts-setting"
            value={starts}
            onChange={(e) => setStarts(e.target.value)}
            onBlur={() => {
              if (parsed) {
                updateStationWork({ shiftStarts: parsed });
                setStarts(parsed.join(", "));
              }
            }}
          />
        </Form.Item>
      </Form>
    </Card>
  );
}
