import { Button, Dropdown } from "antd";
import type { MenuProps } from "antd";
import { useEffect, useState } from "react";
import { invoke } from "../host";
import i18n, { INITIAL_LOCALE, isLocale, type Locale } from "../shell/i18n";
import logger from "../shell/logger";

interface LanguageChoice {
  value: Locale;
  label: string;
  flag: string;
}

// Fixed texts: the language names read the same in every locale.
export const LANGUAGE_CHOICES: readonly LanguageChoice[] = [
  { value: "en", label: "English", flag: "\u{1F1FA}\u{1F1F8}" },
  { value: "zh-CN", label: "简体中文", flag: "\u{1F1E8}\u{1F1F3}" },
];

function choiceText(c: LanguageChoice): string {
  return `${c.flag} - ${c.label}`;
}

export default function LanguageSwitcher() {
  // The shared instance itself: the copy that useTranslation hands out
  // does not carry a language change to the other components.
  const [current, setCurrent] = useState<Locale>(INITIAL_LOCALE);

  useEffect(() => {
    let live = true;
    invoke<unknown>("load_language")
      .then((lang) => {
        if (!live || !isLocale(lang)) return;
        setCurrent(lang);
        void i18n.changeLanguage(lang);
      })
      .catch((e) => {
        console.error("Failed to load language:", e);
      });
    return () => {
      live = false;
    };
  }, []);

  const choose = (value: Locale) => {
    setCurrent(value);
    void i18n.changeLanguage(value);
    invoke("save_language", { lang: value }).catch((e) => {
      console.error("Failed to save language:", e);
    });
    logger.debug("Language chosen:", value);
  };

  const items: MenuProps["items"] = LANGUAGE_CHOICES.map((c) => ({
    key: c.value,
    label: choiceText(c),
  }));
  const shown = LANGUAGE_CHOICES.find((c) => c.value === current)!;

  return (
    <Dropdown
      placement="top"
      trigger={["click"]}
      menu={{
        items,
        selectable: true,
        selectedKeys: [current],
        onClick: ({ key }) => {
          if (isLocale(key)) choose(key);
        },
      }}
    >
      <Button type="text" block style={{ textAlign: "center" }} data-testid="language-switcher">
        {choiceText(shown)}
      </Button>
    </Dropdown>
  );
}
