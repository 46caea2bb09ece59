import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../host";
import { Commands } from "../host/commands";
import logger from "../shell/logger";
import { type AppConfigs, type ProductEntry, splitAppConfigs } from "./options";

export interface UseAppConfig {
  appConfigs: AppConfigs | undefined;
  loading: boolean;
  error: unknown;
  loadConfig(): Promise<AppConfigs | undefined>;
  getProduct(key: string): ProductEntry | undefined;
}

/** Loads the combined configuration once when the page mounts. */
export function useAppConfig(): UseAppConfig {
  const [appConfigs, setAppConfigs] = useState<AppConfigs>();
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<unknown>();
  const current = useRef<AppConfigs | undefined>(undefined);
  const live = useRef(true);

  const loadConfig = useCallback(async () => {
    setLoading(true);
    try {
      const doc = await invoke(Commands.getAppConfigs);
      const configs = splitAppConfigs(doc);
      current.current = configs;
      if (live.current) {
        setAppConfigs(configs);
        setError(undefined);
      }
      return configs;
    } catch (e) {
      logger.error("配置加载失败:", e);
      if (live.current) setError(e);
      return undefined;
    } finally {
      if (live.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    live.current = true;
    void loadConfig();
    return () => {
      live.current = false;
    };
  }, [loadConfig]);

  const getProduct = useCallback((key: string): ProductEntry | undefined => {
    const products = current.current?.products;
    if (!products || !Object.prototype.hasOwnProperty.call(products, key)) return undefined;
    const entry = products[key];
    return typeof entry === "object" && entry !== null && !Array.isArray(entry)
      ? entry
      : undefined;
  }, []);

  return { appConfigs, loading, error, loadConfig, getProduct };
}
