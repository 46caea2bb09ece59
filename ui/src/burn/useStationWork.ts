import { useSyncExternalStore } from "react";
import { stationWork, type StationWork, watchStationWork } from "./stationWork";

export function useStationWork(): StationWork {
  return useSyncExternalStore(watchStationWork, stationWork);
}
