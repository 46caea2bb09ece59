import { Input } from "antd";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { MAX_SERIAL_CHARACTERS } from "../records/yield";
import { formProblem } from "../progress/serialPrompt";

/**
 * The work order the station runs: a scanner types it and presses Enter (typing by hand
 * works too). Taken on Enter or when the field is left; kept until changed.
 */
export default function WorkOrderField({ value, onChange }: { value: string; onChange(next: string): void }) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState(value);
  useEffect(() => setTyped(value), [value]);
  const trimmed = typed.trim();
  const problem = trimmed === "" ? null : formProblem(trimmed);
  const commit = () => {
    if (!problem && trimmed !== value) onChange(trimmed);
  };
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
