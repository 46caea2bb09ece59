// "Save log": a save dialog, then every entry of the log written by the backend.

import type { TFunction } from "i18next";
import { invoke, saveDialog } from "../host";
import { Commands } from "../host/commands";
import logger from "../shell/logger";
import toast from "../shell/toast";
import { logFileText, suggestedLogName } from "./savedLog";

/**
 * Asks where to save and writes `messages()` (read after the dialog, so lines that came
 * meanwhile are in). Never throws: a failure is shown as an error notification.
 */
export async function saveLog(messages: () => Iterable<string>, t: TFunction): Promise<void> {
  try {
    const path = await saveDialog({
      suggestedName: suggestedLogName(new Date()),
      filters: [{ name: t("pages.logs.textFiles"), extensions: ["txt"] }],
    });
    if (path === null) return;
    await invoke(Commands.saveTextFile, { path, text: logFileText(messages()) });
    logger.info("Log saved:", path);
    toast.success(t("pages.logs.saveLogDone", { path }));
  } catch (e) {
    logger.error("Save log failed:", e);
    toast.error(t("pages.logs.saveLogFailed", { error: e instanceof Error ? e.message : String(e) }));
  }
}
