import { Checkbox, Space, Tag } from "antd";
import { useTranslation } from "react-i18next";

/** A station's own switch that the locked recipe turns on: shown on, and not to be changed. */
export default function RequiredSwitch({ label, testId }: { label: string; testId: string }) {
  const { t } = useTranslation();
  return (
    <Space size="small" data-testid={testId}>
      <Checkbox checked disabled>
        {label}
      </Checkbox>
      <Tag data-testid={`${testId}-note`}>{t("recipes.requiredByRecipe")}</Tag>
    </Space>
  );
}
