// The records state, kept current: asked once, then every `records_status` event.

import { useEffect, useState } from "react";
import { listen, type Unlisten } from "../host";
import logger from "../shell/logger";
import { getRecordsStatus, type RecordsStatus, RecordsEvents } from "./api";

export function useRecordsStatus(): RecordsStatus | null {
  const [status, setStatus] = useState<RecordsStatus | null>(null);
  useEffect(() => {
    let live = true;
    let unlisten: Unlisten | undefined;
    // An event that arrives before the answer is newer than it.
    let heard = false;
    listen(RecordsEvents.recordsStatus, (s) => {
      heard = true;
      if (live) setStatus(s);
    })
      .then((u) => (live ? (unlisten = u) : u()))
      .catch((e) => logger.error("Failed to listen for the records state:", e));
    getRecordsStatus()
      .then((s) => {
        if (live && !heard) setStatus(s);
      })
      .catch((e) => logger.error("Failed to read the records state:", e));
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);
  return status;
}
