import { Checkbox, Typography } from "antd";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { BurnSettings } from "./settings";
import { type AdvancedOptionKey, type SlotName, visibleAdvancedRows } from "./visibility";

export interface AdvancedPanelProps {
  settings: BurnSettings;
  usb3Supported: boolean;
  onToggle(key: AdvancedOptionKey, checked: boolean): void;
  /** Checkbox groups of the partition code, drawn under their option. */
  slots: Partial<Record<SlotName, ReactNode>>;
}

export default function AdvancedPanel({ settings, usb3Supported, onToggle, slots }: AdvancedPanelProps) {
  const { t } = useTranslation();
  const rows = visibleAdvancedRows(settings, usb3Supported);
  return (
    <div className="burn-advanced">
      {rows.map((row, i) =>
        row.kind === "option" ? (
          <div key={`${row.key}-${i}`} className="burn-advanced-option">
            <Checkbox
              data-testid={`option-${row.key}`}
              checked={settings[row.key] === true}
              onChange={(e) => onToggle(row.key, e.target.checked)}
            >
              {t(row.label)}
            </Checkbox>
            <div>
              <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                {t(row.tip)}
              </Typography.Text>
            </div>
          </div>
        ) : (
          <div
            key={`${row.slot}-${i}`}
            className="burn-advanced-slot"
            data-slot={row.slot}
            style={{ paddingLeft: 24 }}
          >
            {slots[row.slot] ?? null}
          </div>
        ),
      )}
    </div>
  );
}
