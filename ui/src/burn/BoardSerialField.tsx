import { Form, Input } from "antd";
import { useTranslation } from "react-i18next";
import { problemText } from "../progress/SerialPrompt";
import { useScannedText } from "./useScannedText";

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
  const { typed, setTyped, problem, commit } = useScannedText(value, onChange);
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
