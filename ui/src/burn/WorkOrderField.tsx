import { Input } from "antd";
import { useTranslation } from "react-i18next";
import { MAX_SERIAL_CHARACTERS } from "../records/yield";
import { useScannedText } from "./useScannedText";

/**
 * The work order the station runs: a scanner types it and presses Enter (typing by hand
 * works too). Taken on Enter or when the field is left; kept until changed.
 */
export default function WorkOrderField({ value, onChange }: { value: string; onChange(next: string): void }) {
  const { t } = useTranslation();
  const { typed, setTyped, problem, commit } = useScannedText(value, onChange);
  return (
    <Input
      data-testid="work-order-input"
      value={typed}
      maxLength={MAX_SERIAL_CHARACTERS * 2}
      status={problem ? "error" : undefined}
      placeholder={t("line.workOrderPlaceholder")}
      onChange={(e) => setTyped(e.target.value)}
      onPressEnter={commit}
      onBlur={commit}
      allowClear
    />
  );
}
