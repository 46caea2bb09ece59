// Written by tools/command-export from the backend's command table; do not edit.
// After a change to a command or an event: cmake --build build/linux --target commands-ts

import type { InterruptedRun } from "../burn/interruptedRuns";
import type { RunContext } from "../burn/runContext";
import type { ReportRow } from "../progress/report";
import type { GuardProgress, GuardVerdict, PublishedRecipe, Recipe, RecipeDifference, RecipeEntry, RecipePolicy, RecipeSettings, RecipeSummary, StationMode, UnlockVerdict } from "../recipes/api";
import type { BoardRecords, ImageIdentity, RecentRun, RecordedRun, RecordsSettings, RecordsStatus, RunToRecord } from "../records/api";
import type { LineView, SerialChecks, SerialEntry, StationYield } from "../records/yield";

/** A command that takes no arguments. */
export type NoArguments = Record<string, never>;

/** The backend's commands. */
export const Commands = {
  acknowledgeInterruptedRuns: "acknowledge_interrupted_runs",
  acknowledgeRecordsNotices: "acknowledge_records_notices",
  checkBoardSerials: "check_board_serials",
  checkRecipeGuard: "check_recipe_guard",
  compareRecipes: "compare_recipes",
  deleteRecipe: "delete_recipe",
  exportRecipe: "export_recipe",
  fetchPublishedRecipe: "fetch_published_recipe",
  findBoardRecords: "find_board_records",
  getAppConfigs: "get_app_configs",
  getAppVersion: "get_app_version",
  getImageIdentity: "get_image_identity",
  getInterruptedRuns: "get_interrupted_runs",
  getLineView: "get_line_view",
  getRecipe: "get_recipe",
  getRecordsSettings: "get_records_settings",
  getRecordsStatus: "get_records_status",
  getStationMode: "get_station_mode",
  getStationYield: "get_station_yield",
  getStoragePartitions: "get_storage_partitions",
  importRecipe: "import_recipe",
  installDriver: "install_driver",
  listPublishedRecipes: "list_published_recipes",
  listRecentRuns: "list_recent_runs",
  listRecipes: "list_recipes",
  listSerialPorts: "list_serial_ports",
  loadLanguage: "load_language",
  lockStation: "lock_station",
  makeLineKey: "make_line_key",
  openLogDirectory: "open_log_directory",
  probeBoardAddresses: "probe_board_addresses",
  publishRecipe: "publish_recipe",
  recordBurnRun: "record_burn_run",
  runQuarn: "run_quarn",
  saveLanguage: "save_language",
  saveRecipe: "save_recipe",
  saveRecordsSettings: "save_records_settings",
  saveTextFile: "save_text_file",
  scanDrivers: "scan_drivers",
  setLinePublicKey: "set_line_public_key",
  signRecipe: "sign_recipe",
  stopQuarn: "stop_quarn",
  stopWatchingSerialPorts: "stop_watching_serial_ports",
  testRecordsConnection: "test_records_connection",
  uninstallDriver: "uninstall_driver",
  unlockStation: "unlock_station",
  watchSerialPorts: "watch_serial_ports",
  writeBurnReport: "write_burn_report",
} as const;

/** Each command's arguments and answer. */
export interface CommandTypes {
  acknowledge_interrupted_runs: {
    args: { run_ids: string[] };
    answer: null;
  };
  acknowledge_records_notices: {
    args: NoArguments;
    answer: RecordsStatus;
  };
  check_board_serials: {
    args: { boards: SerialEntry[] };
    answer: SerialChecks;
  };
  check_recipe_guard: {
    args: NoArguments;
    answer: GuardVerdict;
  };
  compare_recipes: {
    args: { name: string; version?: number; otherName: string; otherVersion?: number };
    answer: RecipeDifference[];
  };
  delete_recipe: {
    args: { name: string; version?: number };
    answer: null;
  };
  export_recipe: {
    args: { name: string; version?: number; path: string };
    answer: null;
  };
  fetch_published_recipe: {
    args: { name: string; version?: number };
    answer: RecipeSummary;
  };
  find_board_records: {
    args: { uid: string };
    answer: BoardRecords;
  };
  get_app_configs: {
    args: NoArguments;
    answer: unknown;
  };
  get_app_version: {
    args: NoArguments;
    answer: string;
  };
  get_image_identity: {
    args: { dirPath: string };
    answer: ImageIdentity;
  };
  get_interrupted_runs: {
    args: NoArguments;
    answer: InterruptedRun[];
  };
  get_line_view: {
    args: { shiftStarts: string[]; workOrder?: string | null; station?: string | null };
    answer: LineView;
  };
  get_recipe: {
    args: { name: string; version?: number };
    answer: Recipe;
  };
  get_records_settings: {
    args: NoArguments;
    answer: RecordsSettings;
  };
  get_records_status: {
    args: NoArguments;
    answer: RecordsStatus;
  };
  get_station_mode: {
    args: NoArguments;
    answer: StationMode;
  };
  get_station_yield: {
    args: { workOrder?: string | null; shiftStarts: string[] };
    answer: StationYield;
  };
  get_storage_partitions: {
    args: { dirPath: string };
    answer: string[];
  };
  import_recipe: {
    args: { path: string };
    answer: RecipeSummary;
  };
  install_driver: {
    args: { driverName: string };
    answer: string;
  };
  list_published_recipes: {
    args: NoArguments;
    answer: PublishedRecipe[];
  };
  list_recent_runs: {
    args: { limit?: number };
    answer: RecentRun[];
  };
  list_recipes: {
    args: NoArguments;
    answer: RecipeEntry[];
  };
  list_serial_ports: {
    args: NoArguments;
    answer: string[];
  };
  load_language: {
    args: NoArguments;
    answer: string;
  };
  lock_station: {
    args: { name: string; version?: number; password?: string | null };
    answer: StationMode;
  };
  make_line_key: {
    args: { keyFile: string };
    answer: string;
  };
  open_log_directory: {
    args: NoArguments;
    answer: null;
  };
  probe_board_addresses: {
    args: { addresses: string[] };
    answer: { answering: string[]; refused: Record<string, string> };
  };
  publish_recipe: {
    args: { name: string; version?: number };
    answer: null;
  };
  record_burn_run: {
    args: { run: RunToRecord };
    answer: RecordedRun;
  };
  run_quarn: {
    args: { args: string[]; run?: RunContext | null };
    answer: string;
  };
  save_language: {
    args: { lang: string };
    answer: null;
  };
  save_recipe: {
    args: { settings: RecipeSettings; toolArgs: string[]; name: string; author: string; policy: RecipePolicy };
    answer: Recipe;
  };
  save_records_settings: {
    args: { station: string; connection: string; password?: string | null };
    answer: null;
  };
  save_text_file: {
    args: { path: string; text: string };
    answer: null;
  };
  scan_drivers: {
    args: NoArguments;
    answer: Record<string, string>;
  };
  set_line_public_key: {
    args: { key: string };
    answer: StationMode;
  };
  sign_recipe: {
    args: { name: string; version?: number; keyFile: string };
    answer: RecipeSummary;
  };
  stop_quarn: {
    args: NoArguments;
    answer: string;
  };
  stop_watching_serial_ports: {
    args: NoArguments;
    answer: null;
  };
  test_records_connection: {
    args: { connection: string; password?: string | null };
    answer: string;
  };
  uninstall_driver: {
    args: { driverName: string };
    answer: string;
  };
  unlock_station: {
    args: { password: string };
    answer: UnlockVerdict;
  };
  watch_serial_ports: {
    args: NoArguments;
    answer: null;
  };
  write_burn_report: {
    args: { rows: ReportRow[]; run_id?: string | null };
    answer: string;
  };
}

/** The events between the backend and the interface. */
export const Events = {
  refreshStatus: "refresh-status",
  burnLogs: "burn_logs",
  serialPorts: "serial_ports",
  imageIdentity: "image_identity",
  recordsStatus: "records_status",
  recipeGuard: "recipe_guard",
} as const;

/** Each event's payload. */
export interface EventPayloads {
  "refresh-status": { batchNum?: unknown; locale?: unknown; retry?: unknown };
  burn_logs: string;
  serial_ports: string[];
  image_identity: ImageIdentity;
  records_status: RecordsStatus;
  recipe_guard: GuardProgress;
}
