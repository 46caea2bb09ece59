import { useEffect, useRef, useState } from "react";
import { Card, Form, Select, Typography } from "antd";
import { useTranslation } from "react-i18next";
import { invoke } from "../host";
import { Commands } from "../host/commands";
import FormLabelWithHelp from "../shell/FormLabelWithHelp";
import { logger } from "../shell/logger";
import { readStoredLogLevel, saveLogLevel } from "../shell/storedLogLevel";
import {
  durationText,
  readWatchdogSeconds,
  WATCHDOG_CHOICES,
  saveWatchdogSeconds,
} from "../progress/watchdogSetting";
import RecordsSettingsCard from "./RecordsSettingsCard";
import StationWorkCard from "./StationWorkCard";

const LEVEL_CHOICES = ["debug", "info"] as const;

export default function SettingsPage() {
  const { t } = useTranslation();
  // Read while the page is first drawn, so it never shows "Info" for a frame first.
  const stored = useRef<string | null | undefined>(undefined);
  if (stored.current === undefined) stored.current = readStoredLogLevel();
  const [level, setLevel] = useState<string>(stored.current ?? "info");
  const [version, setVersion] = useState<string>("");
  // The progress window reads it at the start of each run.
  const [watchdog, setWatchdog] = useState<number>(readWatchdogSeconds);
  const live = useRef(true);

  // The chosen level goes to this window's logger at once and to the store, from
  // which the next start's `-V` is taken.
  const chooseLevel = (next: string) => {
    setLevel(next);
    logger.setLevel(next);
    saveLogLevel(next);
  };

  const chooseWatchdog = (seconds: number) => {
    setWatchdog(seconds);
    saveWatchdogSeconds(seconds);
  };

  useEffect(() => {
    live.current = true;
    if (typeof stored.current === "string") chooseLevel(stored.current);

    invoke(Commands.getAppVersion)
      .then((v) => {
        logger.info("Version:", v);
        if (live.current) setVersion(String(v));
      })
      .catch((e) => {
        console.error("Failed to fetch version:", e);
        if (live.current) setVersion("Unknown");
      });
    return () => {
      live.current = false;
    };
    // Runs once per visit of the page.
  }, []);

  return (
    <div data-testid="settings-page">
      <Form layout="vertical">
        <Card style={{ marginBottom: 12 }}>
          <Form.Item
            label={
              <FormLabelWithHelp label={t("settings.logLevel")} helpText={t("settings.logLevelHelp")} />
            }
          >
            <Select
              data-testid="log-level-select"
              value={level}
              onChange={chooseLevel}
              options={LEVEL_CHOICES.map((value) => ({
                value,
                label: t(`settings.levels.${value}`),
              }))}
            />
          </Form.Item>
          <Form.Item
            label={
              <FormLabelWithHelp label={t("settings.watchdog")} helpText={t("settings.watchdogHelp")} />
            }
          >
            <Select
              data-testid="watchdog-select"
              value={watchdog}
              onChange={chooseWatchdog}
              options={WATCHDOG_CHOICES.map((seconds) => {
                const d = durationText(seconds);
                return {
                  value: seconds,
                  label: seconds === 0 ? t("settings.watchdogOff") : t(d.key, { n: d.n }),
                };
              })}
            />
          </Form.Item>
        </Card>
        <RecordsSettingsCard />
        <StationWorkCard />
        <Card>
          <Typography.Title level={4} style={{ margin: 0 }} data-testid="settings-version">
            {`Quarn ${version}`}
          </Typography.Title>
        </Card>
      </Form>
    </div>
  );
}
