// Written by tools/command-export from the backend's command table; do not edit.
// After a change to a command or an event: cmake --build build/linux --target commands-ts

import type { RunContext } from "../burn/runContext";
import type { ReportRow } from "../progress/report";
import type { BoardRecords, ImageIdentity, RecentRun, RecordedRun, RecordsSettings, RecordsStatus, RunToRecord } from "../records/api";
import type { LineView, SerialChecks, SerialEntry, StationYield } from "../records/yield";

/** A command that takes no arguments. */
export type NoArguments = Record<string, never>;

/** The backend's commands. */
export const Commands = {
  acknowledgeRecordsNotices: "acknowledge_records_notices",
  checkBoardSerials: "check_board_serials",
  findBoardRecords: "find_board_records",
  getAppConfigs: "get_app_configs",
  getAppVersion: "get_app_version",
  getImageIdentity: "get_image_identity",
  getLineView: "get_line_view",
  getRecordsSettings: "get_records_settings",
  getRecordsStatus: "get_records_status",
  getStationYield: "get_station_yield",
  getStoragePartitions: "get_storage_partitions",
  installDriver: "install_driver",
  listRecentRuns: "list_recent_runs",
  listSerialPorts: "list_serial_ports",
  loadLanguage: "load_language",
  openLogDirectory: "open_log_directory",
  recordBurnRun: "record_burn_run",
  runQuarn: "run_quarn",
  saveLanguage: "save_language",
  saveRecordsSettings: "save_records_settings",
  saveTextFile: "save_text_file",
  scanDrivers: "scan_drivers",
  stopQuarn: "stop_quarn",
  testRecordsConnection: "test_records_connection",
  uninstallDriver: "uninstall_driver",
  writeBurnReport: "write_burn_report",
} as const;

/** Each command's arguments and answer. */
export interface CommandTypes {
  acknowledge_records_notices: {
    args: NoArguments;
    answer: RecordsStatus;
  };
  check_board_serials: {
    args: { boards: SerialEntry[] };
    answer: SerialChecks;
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
  get_line_view: {
    args: { shiftStarts: string[]; workOrder?: string | null; station?: string | null };
    answer: LineView;
  };
  get_records_settings: {
    args: NoArguments;
    answer: RecordsSettings;
  };
  get_records_status: {
    args: NoArguments;
    answer: RecordsStatus;
  };
  get_station_yield: {
    args: { workOrder?: string | null; shiftStarts: string[] };
    answer: StationYield;
  };
  get_storage_partitions: {
    args: { dirPath: string };
    answer: string[];
  };
  install_driver: {
    args: { driverName: string };
    answer: string;
  };
  list_recent_runs: {
    args: { limit?: number };
    answer: RecentRun[];
  };
  list_serial_ports: {
    args: NoArguments;
    answer: string[];
  };
  load_language: {
    args: NoArguments;
    answer: string;
  };
  open_log_directory: {
    args: NoArguments;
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
  stop_quarn: {
    args: NoArguments;
    answer: string;
  };
  test_records_connection: {
    args: { connection: string; password?: string | null };
    answer: string;
  };
  uninstall_driver: {
    args: { driverName: string };
    answer: string;
  };
  write_burn_report: {
    args: { rows: ReportRow[] };
    answer: string;
  };
}

/** The events between the backend and the interface. */
export const Events = {
  refreshStatus: "refresh-status",
  burnLogs: "burn_logs",
  imageIdentity: "image_identity",
  recordsStatus: "records_status",
} as const;

/** Each event's payload. */
export interface EventPayloads {
  "refresh-status": { batchNum?: unknown; locale?: unknown; retry?: unknown };
  burn_logs: string;
  image_identity: ImageIdentity;
  records_status: RecordsStatus;
}
