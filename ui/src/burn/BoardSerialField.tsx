import { Form, Input } from "antd";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { formProblem } from "../progress/serialPrompt";
import { problemText } from "../progress/SerialPrompt";

/** A board row's serial: typed, scanned (Enter), or the one the last prompt scanned for the slot. */
export default function BoardSerialField({
  slot,
  value,
  onChange,
}: {
  slot: number;
  value: string;
  onChange(next: string): void;
}) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState(value);
  useEffect(() => setTyped(value), [value]);
  const trimmed = typed.trim();
  const problem = trimmed === "" ? null : formProblem(trimmed);
  const commit = () => {
    if (!problem && trimmed !== value) onChange(trimmed);
  };
  return (
    <Form.Item
      label={t("line.boardSerial")}
      validateStatus={problem ? "error" : undefined}
      help={problem ? problemText(t, problem) : undefined}
    >
      <Input
        data-testid={`board-serial-${slot}`}
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
        onPressEnter={commit}
        onBlur={commit}
        allowClear
      />
    </Form.Item>
  );
}
