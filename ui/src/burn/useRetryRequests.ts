// The main window hears the progress window's "Retry failed boards" and starts the retry
// through the same start path as "Start Burn", whichever page is shown.

import { useEffect } from "react";
import { listen, type Unlisten } from "../host";
import { Internal } from "../host/protocol";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import { retryFailedBoards } from "./startBurn";

export function useRetryRequests(): void {
  useEffect(() => {
    let live = true;
    let unlisten: Unlisten | undefined;
    listen(Internal.events.retryFailedBoards, (payload) => {
      const boards = Array.isArray(payload?.boards) ? payload.boards : [];
      logger.info("Retry requested for boards:", boards);
      void retryFailedBoards({
        rows: boards.filter((b): b is number => Number.isInteger(b)),
        locale: i18n.language,
        title: i18n.t("burn.burningProgress"),
      });
    })
      .then((u) => (live ? (unlisten = u) : u()))
      .catch((e) => logger.error("Failed to listen for retry requests:", e));
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);
}
