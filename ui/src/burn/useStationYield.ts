// The station's yield, read again every few seconds, whenever the records' state changes
// (new records wake the sender, which tells it) and whenever `refresh` changes (a run
// ended); the counts are queries over the station store, so they are always current.

import { useEffect, useState } from "react";
import { listen, type Unlisten } from "../host";
import { RecordsEvents } from "../records/api";
import { getStationYield, type StationYield } from "../records/yield";
import logger from "../shell/logger";

const REFRESH_MS = 10000;

export function useStationYield(workOrder: string, shiftStarts: readonly string[], refresh: unknown = null) {
  const [yieldNow, setYield] = useState<StationYield | null>(null);
  const starts = shiftStarts.join(",");
  useEffect(() => {
    let live = true;
    let unlisten: Unlisten | undefined;
    const read = () =>
      getStationYield(workOrder, starts.split(","))
        .then((answer) => live && setYield(answer))
        .catch((e) => logger.error("Failed to read the station's yield:", e));
    void read();
    const timer = setInterval(() => void read(), REFRESH_MS);
    listen(RecordsEvents.recordsStatus, () => void read())
      .then((u) => (live ? (unlisten = u) : u()))
      .catch((e) => logger.debug("Yield: the records' state is not heard:", e));
    return () => {
      live = false;
      clearInterval(timer);
      unlisten?.();
    };
  }, [workOrder, starts, refresh]);
  return yieldNow;
}
