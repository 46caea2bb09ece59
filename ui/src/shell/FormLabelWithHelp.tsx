import { QuestionCircleFilled } from "@ant-design/icons";
import { Tooltip, theme } from "antd";
import { useState } from "react";

export interface FormLabelWithHelpProps {
  label: string;
  helpText?: string;
  iconSize?: number;
}

export default function FormLabelWithHelp({
  label,
  helpText = "",
  iconSize = 16,
}: FormLabelWithHelpProps) {
  const { token } = theme.useToken();
  const [hover, setHover] = useState(false);
  return (
    <span className="form-label-with-help">
      {label}
      {helpText !== "" && (
        <>
          {" "}
          <Tooltip
            placement="top"
            title={<div style={{ whiteSpace: "pre-wrap" }}>{helpText}</div>}
          >
            <QuestionCircleFilled
              data-testid="help-icon"
              aria-label="help"
              onMouseEnter={() => setHover(true)}
              onMouseLeave={() => setHover(false)}
              style={{
                fontSize: iconSize,
                cursor: "help",
                color: hover ? token.colorPrimary : token.colorTextSecondary,
              }}
            />
          </Tooltip>
        </>
      )}
    </span>
  );
}
