// Consistency rules of the burn page: plain functions from (record, lists) to
// (record, lists), so every rule runs the same in tests and on the page.

import {
  type AppConfigs,
  type DlModeTable,
  type Option,
  type ProductEntry,
  dlModeOptionsFor,
  dlModeTable,
  labelledOptions,
  productKeyList,
  productOptions,
  rawOptions,
  unionOfProductLists,
} from "./options";
import { type BoardConfig, type BurnSettings, MAX_BOARDS, createBoardConfig } from "./settings";

/** Page state derived from the configuration; not stored. */
export interface BurnLists extends DlModeTable {
  /** False until the configuration has arrived; no product or link rule runs before. */
  configLoaded: boolean;
  productOptions: Option[];
  linkTypeOptions: Option[];
  storageTypeOptions: Option[];
  firmwareTypeOptions: Option[];
  dlModeOptions: Option[];
  usb3Supported: boolean;
}

export interface BurnModel {
  settings: BurnSettings;
  lists: BurnLists;
}

export interface RuleLog {
  info(...values: unknown[]): void;
}

export interface RuleEnv {
  log: RuleLog;
  getProduct(key: string): ProductEntry | undefined;
  /** Product rule step 6: the partition code refreshes its area list from the entry. */
  onProductEntryApplied?(entry: ProductEntry): void;
  /** Extra rules of the partition code; runs last on every change, may return a correction. */
  reviseSettings?(prev: BurnSettings, next: BurnSettings): Partial<BurnSettings> | void;
}

export function emptyLists(): BurnLists {
  return {
    configLoaded: false,
    productOptions: [],
    linkTypeOptions: [],
    storageTypeOptions: [],
    firmwareTypeOptions: [],
    allDlModeOptions: [],
    linkDlModes: {},
    dlModeOptions: [],
    usb3Supported: true,
  };
}

export const EXCLUSIVE_OPTIONS = [
  "partBackup",
  "burnSpecifiedPartition",
  "burnSpecifiedDisk",
  "backupSpecifiedDisk",
] as const;

export const ADVANCED_OPTIONS = [
  ...EXCLUSIVE_OPTIONS,
  "eraseScrub",
  "usb3Mode",
  "rebootAfterBurn",
  "bootCheck",
] as const;

function clearAdvancedOptions(s: BurnSettings): BurnSettings {
  const out = { ...s };
  for (const k of ADVANCED_OPTIONS) out[k] = false;
  return out;
}

function pick(current: string, keys: readonly string[]): string {
  return keys.includes(current) ? current : (keys[0] ?? "");
}

/** Product rule steps 2 to 6: lists and corrections from the product's entry. */
function applyProductEntry(model: BurnModel, env: RuleEnv): BurnModel {
  const entry = env.getProduct(model.settings.productType);
  if (!entry) return model;
  const s = { ...model.settings };
  const links = productKeyList(entry, "support_link_type");
  const storages = productKeyList(entry, "support_storage_type");
  const firmwares = productKeyList(entry, "support_firmware_type");
  s.linkType = pick(s.linkType, links);
  s.storageType = pick(s.storageType, storages);
  s.firmwareType = pick(s.firmwareType, firmwares);
  const lists: BurnLists = {
    ...model.lists,
    linkTypeOptions: labelledOptions(links),
    storageTypeOptions: labelledOptions(storages),
    firmwareTypeOptions: rawOptions(firmwares),
    usb3Supported: entry.usb3_enable === true,
  };
  lists.dlModeOptions = dlModeOptionsFor(lists, s.linkType, s.productType);
  env.onProductEntryApplied?.(entry);
  return { settings: s, lists };
}

/** The only place where the download mode is corrected. */
function applyLinkTypeRule(model: BurnModel): BurnModel {
  const { settings, lists } = model;
  const dlModeOptions = dlModeOptionsFor(lists, settings.linkType, settings.productType);
  const modes = dlModeOptions.map((o) => o.value);
  return {
    settings: { ...settings, dlMode: pick(settings.dlMode, modes) },
    lists: { ...lists, dlModeOptions },
  };
}

/**
 * Each option that went from off to on, in the fixed order, switches the other
 * three off (so of several switched on at once the last in order stays on).
 */
function applyExclusiveRule(
  prev: BurnSettings,
  next: BurnSettings,
  log: RuleLog,
): BurnSettings {
  if (EXCLUSIVE_OPTIONS.every((k) => prev[k] === next[k])) return next;
  const out = { ...next };
  for (const k of EXCLUSIVE_OPTIONS) {
    if (!prev[k] && next[k]) {
      for (const other of EXCLUSIVE_OPTIONS) out[other] = other === k;
    }
  }
  log.info(
    "Advanced options:",
    Object.fromEntries(EXCLUSIVE_OPTIONS.map((k) => [k, out[k]])),
  );
  return out;
}

/** Applies a change to the record and runs every rule it sets off, in order. */
export function applyChange(
  model: BurnModel,
  patch: Partial<BurnSettings>,
  env: RuleEnv,
): BurnModel {
  return applyRecord(model, { ...model.settings, ...patch }, env);
}

/** Replaces the whole record (a reset) and runs the rules for whatever changed. */
export function applyRecord(model: BurnModel, record: BurnSettings, env: RuleEnv): BurnModel {
  const prev = model.settings;
  let m: BurnModel = { settings: record, lists: model.lists };
  if (m.lists.configLoaded && m.settings.productType !== prev.productType) {
    env.log.info("Product type changed:", m.settings.productType);
    m = applyProductEntry({ ...m, settings: clearAdvancedOptions(m.settings) }, env);
  }
  if (m.lists.configLoaded && m.settings.linkType !== prev.linkType) {
    m = applyLinkTypeRule(m);
  }
  m = { ...m, settings: applyExclusiveRule(prev, m.settings, env.log) };
  const extra = env.reviseSettings?.(prev, m.settings);
  if (extra) m = { ...m, settings: { ...m.settings, ...extra } };
  return m;
}

/** Fills the lists once the configuration has arrived, then applies the stored product. */
export function applyConfig(model: BurnModel, configs: AppConfigs, env: RuleEnv): BurnModel {
  const table = dlModeTable(configs.burnFlow);
  const linkKeys = Object.keys(configs.burnFlow);
  const lists: BurnLists = {
    ...model.lists,
    configLoaded: true,
    productOptions: productOptions(configs.products),
    linkTypeOptions: labelledOptions(linkKeys),
    // Until a product entry is applied, offer what any product supports rather
    // than link-type keys, which are no storage or firmware names.
    storageTypeOptions: labelledOptions(unionOfProductLists(configs.products, "support_storage_type")),
    firmwareTypeOptions: rawOptions(unionOfProductLists(configs.products, "support_firmware_type")),
    ...table,
  };
  lists.dlModeOptions = dlModeOptionsFor(lists, model.settings.linkType, model.settings.productType);
  const prev = model.settings;
  let m: BurnModel = { settings: prev, lists };
  if (prev.productType !== "") m = applyProductEntry(m, env);
  if (m.settings.linkType !== prev.linkType) m = applyLinkTypeRule(m);
  const extra = env.reviseSettings?.(prev, m.settings);
  if (extra) m = { ...m, settings: { ...m.settings, ...extra } };
  return m;
}

/**
 * Grows or shrinks the board list to `count` (kept within 1..8). Existing
 * boards are never touched; new ones get the defaults of their position.
 */
export function syncBoardCount(
  boards: readonly BoardConfig[],
  count: number,
  scannedPorts: readonly string[],
): BoardConfig[] {
  const n = Math.min(MAX_BOARDS, Math.max(1, Math.trunc(count)));
  if (n <= boards.length) return boards.slice(0, n);
  const out = boards.slice();
  for (let i = boards.length; i < n; i++) out.push(createBoardConfig(i, scannedPorts));
  return out;
}

/** Replaces one board's serial or network fields. */
export function updateBoard(
  boards: readonly BoardConfig[],
  index: number,
  patch: { serial?: Partial<BoardConfig["serial"]>; network?: Partial<BoardConfig["network"]> },
): BoardConfig[] {
  return boards.map((b, i) =>
    i !== index
      ? b
      : {
          ...b,
          serial: { ...b.serial, ...patch.serial },
          network: { ...b.network, ...patch.network },
        },
  );
}
