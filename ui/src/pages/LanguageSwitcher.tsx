import { Button, Dropdown } from "antd";
import type { MenuProps } from "antd";
import { useEffect, useState } from "react";
import { invoke } from "../host";
import { Commands } from "../host/commands";
import i18n, { INITIAL_LOCALE, isLocale, type Locale } from "../shell/i18n";
import logger from "../shell/logger";
import chinaFlag from "./flags/cn.svg";
import usFlag from "./flags/us.svg";

interface LanguageChoice {
  value: Locale;
  label: string;
  flag: string; // an image of our own: emoji flags need a colour-emoji font few desktops have
}

// Fixed texts: the language names read the same in every locale.
const LANGUAGE_CHOICES: readonly LanguageChoice[] = [
  { value: "en", label: "English", flag: usFlag },
  { value: "zh-CN", label: "简体中文", flag: chinaFlag },
];

function ChoiceText({ choice }: { choice: LanguageChoice }) {
  return (
    <span className="language-choice">
      <img className="language-flag" src={choice.flag} alt="" width={21} height={14} />
      {` - ${choice.label}`}
    </span>
  );
}

export default function LanguageSwitcher() {
  // The shared instance itself: the copy that useTranslation hands out
  // does not carry a language change to the other components.
  const [current, setCurrent] = useState<Locale>(INITIAL_LOCALE);

  useEffect(() => {
    let live = true;
    invoke(Commands.loadLanguage)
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
    invoke(Commands.saveLanguage, { lang: value }).catch((e) => {
      console.error("Failed to save language:", e);
    });
    logger.debug("Language chosen:", value);
  };

  const items: MenuProps["items"] = LANGUAGE_CHOICES.map((c) => ({
    key: c.value,
    label: <ChoiceText choice={c} />,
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
        <ChoiceText choice={shown} />
      </Button>
    </Dropdown>
  );
}
