import { Button, Input, Space } from "antd";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { imageText, parseImageText } from "./imageField";
import type { ImageEntry } from "./settings";

export interface ImageFieldProps {
  imgFiles: ImageEntry[];
  browsing: boolean;
  onChange(entries: ImageEntry[]): void;
  onBrowse(): void;
}

/**
 * Shows the paths joined with "; ". While the user types, the typed text stays
 * on screen as long as it still means the stored list: otherwise a blank
 * inside a path or a separator being typed would vanish at each keystroke.
 */
export default function ImageField({ imgFiles, browsing, onChange, onBrowse }: ImageFieldProps) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<string | null>(null);
  const joined = imageText(imgFiles);
  const shown = draft !== null && imageText(parseImageText(draft)) === joined ? draft : joined;
  return (
    <Space.Compact style={{ width: "100%" }}>
      <Input
        data-testid="image-input"
        value={shown}
        placeholder={t("burn.placeholder.images")}
        onChange={(e) => {
          setDraft(e.target.value);
          onChange(parseImageText(e.target.value));
        }}
        onBlur={() => setDraft(null)}
      />
      <Button type="primary" data-testid="browse-button" loading={browsing} onClick={onBrowse}>
        {t("burn.browse")}
      </Button>
    </Space.Compact>
  );
}
