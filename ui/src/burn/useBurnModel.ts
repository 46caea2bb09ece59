import { useCallback, useMemo, useRef, useState } from "react";
import { invoke, store } from "../host";
import { Commands } from "../host/commands";
import logger from "../shell/logger";
import type { BurnExtension } from "./extension";
import type { AppConfigs, ProductEntry } from "./options";
import {
  type BurnModel,
  type RuleEnv,
  applyChange,
  applyConfig,
  applyRecord,
  emptyLists,
} from "./rules";
import { type BurnSettings, createDefaultSettings, loadSettings, saveSettings } from "./settings";

export interface UseBurnModel {
  model: BurnModel;
  getSettings(): BurnSettings;
  update(patch: Partial<BurnSettings>): void;
  applyConfigs(configs: AppConfigs): void;
  resetToDefaults(): void;
  /** Replaces the whole record (through the rules), as a locked station's recipe does. */
  replaceSettings(record: BurnSettings): void;
  /** The partition code's hooks; the page sets them on every render. */
  setExtension(ext: BurnExtension): void;
}

/**
 * The burn settings record with its lists. Every change goes through the
 * rules synchronously on the latest record, so async results (config, dialog,
 * scan) always apply to the record as it then is, and is saved at once.
 */
export function useBurnModel(getProduct: (key: string) => ProductEntry | undefined): UseBurnModel {
  const ref = useRef<BurnModel | null>(null);
  if (ref.current === null) {
    ref.current = { settings: loadSettings(store, logger), lists: emptyLists() };
  }
  const [model, setModel] = useState<BurnModel>(ref.current);
  const ext = useRef<BurnExtension | null>(null);

  const env = useCallback(
    (): RuleEnv => ({
      log: logger,
      getProduct,
      onProductEntryApplied: (entry) => ext.current?.onProductEntryApplied?.(entry),
      reviseSettings: (prev, next) => ext.current?.reviseSettings?.(prev, next),
    }),
    [getProduct],
  );

  const commit = useCallback((next: BurnModel) => {
    const prev = ref.current!;
    ref.current = next;
    setModel(next);
    if (
      next.settings !== prev.settings &&
      JSON.stringify(next.settings) !== JSON.stringify(prev.settings)
    ) {
      saveSettings(store, next.settings, logger);
    }
  }, []);

  const update = useCallback(
    (patch: Partial<BurnSettings>) => commit(applyChange(ref.current!, patch, env())),
    [commit, env],
  );

  const applyConfigs = useCallback(
    (configs: AppConfigs) => commit(applyConfig(ref.current!, configs, env())),
    [commit, env],
  );

  const resetToDefaults = useCallback(() => {
    try {
      commit(applyRecord(ref.current!, createDefaultSettings(), env()));
      logger.debug("Configuration reset to defaults");
    } catch (e) {
      logger.error("Failed to reset config:", e);
      throw e;
    }
  }, [commit, env]);

  const replaceSettings = useCallback(
    (record: BurnSettings) => commit(applyRecord(ref.current!, record, env())),
    [commit, env],
  );

  const getSettings = useCallback(() => ref.current!.settings, []);
  const setExtension = useCallback((e: BurnExtension) => {
    ext.current = e;
  }, []);

  return useMemo(
    () => ({ model, getSettings, update, applyConfigs, resetToDefaults, replaceSettings, setExtension }),
    [model, getSettings, update, applyConfigs, resetToDefaults, replaceSettings, setExtension],
  );
}

export interface UseSerialPorts {
  scannedPorts: string[];
  scanning: boolean;
  scanPorts(): Promise<void>;
}

/** The last scanned port list, shared by all boards; a failed scan keeps it. */
export function useSerialPorts(): UseSerialPorts {
  const [scannedPorts, setScannedPorts] = useState<string[]>([]);
  const [scanning, setScanning] = useState(false);
  const scanPorts = useCallback(async () => {
    setScanning(true);
    try {
      const ports = await invoke(Commands.listSerialPorts);
      setScannedPorts(Array.isArray(ports) ? ports.map(String) : []);
    } catch (e) {
      logger.error("Serial port scan failed:", e);
    } finally {
      setScanning(false);
    }
  }, []);
  return { scannedPorts, scanning, scanPorts };
}
