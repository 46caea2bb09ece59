// The burn settings record, its defaults and its persistence in the local store.

import { Contract } from "../host/protocol";

const BURN_CONFIG_KEY = Contract.storeKeys.burnConfig;

export interface ImageEntry {
  path: string;
  /** Last path component; present when the entry came from the dialog. */
  name?: string;
}

export interface BoardConfig {
  id: string;
  status: string;
  serial: { port: string; baudrate: number };
  network: {
    net_host_ip: string;
    net_board_ip: string;
    net_mask: string;
    net_gw: string;
  };
}

export interface BurnSettings {
  activeConfigPanels: string[];
  productType: string;
  linkType: string;
  storageType: string;
  firmwareType: string;
  dlMode: string;
  imgFiles: ImageEntry[];
  batchNum: number;
  erasePart: unknown[];
  selectPart: unknown[];
  backupPart: unknown[];
  imageFileType: string;
  securityType: string;
  partBackup: boolean;
  backupPartList: string[];
  burnSpecifiedPartition: boolean;
  specifiedPartitionList: string[];
  burnSpecifiedDisk: boolean;
  backupSpecifiedDisk: boolean;
  specifiedDiskList: string[];
  usb3Mode: boolean;
  usb3Enable: boolean;
  rebootAfterBurn: boolean;
  bootCheck: boolean;
  eraseScrub: boolean;
  boardConfigs: BoardConfig[];
  /** Stored members this version does not know are carried along unchanged. */
  [extra: string]: unknown;
}

export const MAX_BOARDS = 8;
const DEFAULT_BAUDRATE = 115200;

/** Version 4 UUID; crypto.randomUUID needs a secure context, getRandomValues does not. */
function uuidv4(): string {
  const b = new Uint8Array(16);
  crypto.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, "0")).join("");
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

/**
 * Defaults of the board at `position` (0-based). Boards after the first take
 * the scanned port at their own position, so board 2 gets the second port.
 */
export function createBoardConfig(
  position: number,
  scannedPorts: readonly string[] = [],
): BoardConfig {
  return {
    id: uuidv4(),
    status: "idle",
    serial: {
      port: position === 0 ? "" : (scannedPorts[position] ?? ""),
      baudrate: DEFAULT_BAUDRATE,
    },
    network: {
      net_host_ip: "192.168.1.100",
      net_board_ip: `192.168.1.${10 + position}`,
      net_mask: "255.255.255.0",
      net_gw: "192.168.1.1",
    },
  };
}

export function createDefaultSettings(): BurnSettings {
  return {
    activeConfigPanels: ["basic"],
    productType: "K2",
    linkType: "usb",
    storageType: "emmc",
    firmwareType: "secure",
    dlMode: "fastboot",
    imgFiles: [],
    batchNum: 1,
    erasePart: [],
    selectPart: [],
    backupPart: [],
    imageFileType: "directory",
    securityType: "none",
    partBackup: false,
    backupPartList: [],
    burnSpecifiedPartition: false,
    specifiedPartitionList: [],
    burnSpecifiedDisk: false,
    backupSpecifiedDisk: false,
    specifiedDiskList: [],
    usb3Mode: false,
    usb3Enable: false,
    rebootAfterBurn: true,
    bootCheck: false,
    eraseScrub: false,
    boardConfigs: [createBoardConfig(0)],
  };
}

export interface SettingsLog {
  error(...values: unknown[]): void;
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/**
 * Stored members replace the defaults one by one at the top level (nested
 * values whole); unknown members stay; a null or missing board list gives the
 * default one. Anything unreadable gives the defaults.
 */
export function mergeStoredSettings(raw: string | null, log: SettingsLog): BurnSettings {
  const defaults = createDefaultSettings();
  if (raw === null) return defaults;
  let stored: unknown;
  try {
    stored = JSON.parse(raw);
    // A JSON value that is not an object has no members to merge; spreading an
    // array or a string would invent members "0", "1", ...
    if (!isPlainObject(stored)) throw new Error(`stored value is not an object: ${raw.slice(0, 80)}`);
  } catch (e) {
    log.error(`Config load error for key ${BURN_CONFIG_KEY}:`, e);
    return defaults;
  }
  const merged = { ...defaults, ...stored } as BurnSettings;
  if (stored.boardConfigs === undefined || stored.boardConfigs === null) {
    merged.boardConfigs = defaults.boardConfigs;
  }
  return merged;
}

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function loadSettings(store: KeyValueStore, log: SettingsLog): BurnSettings {
  let raw: string | null;
  try {
    raw = store.getItem(BURN_CONFIG_KEY);
  } catch (e) {
    log.error(`Config load error for key ${BURN_CONFIG_KEY}:`, e);
    return createDefaultSettings();
  }
  return mergeStoredSettings(raw, log);
}

/** Writes the whole record; a failure is only logged, the page keeps its record. */
export function saveSettings(
  store: KeyValueStore,
  settings: BurnSettings,
  log: SettingsLog,
): boolean {
  try {
    store.setItem(BURN_CONFIG_KEY, JSON.stringify(settings));
    return true;
  } catch (e) {
    log.error(`Config save error for key ${BURN_CONFIG_KEY}:`, e);
    return false;
  }
}
