// The board records of the backend: the shapes of its answers and the calls that ask for
// them. Record members keep the backend's lower snake case (the columns of
// `burn_records`). Times are ISO 8601 with the station's offset unless named `_utc`.

import { invoke } from "../host";
import { Commands, Events } from "../host/commands";

/** Events the records backend emits (the same object as the matching command answers). */
export const RecordsEvents = {
  imageIdentity: Events.imageIdentity,
  recordsStatus: Events.recordsStatus,
} as const;

export interface ImageIdentity {
  dir_path: string;
  state: "ready" | "computing" | "failed";
  file_count: number;
  total_bytes: number;
  done_bytes: number;
  digest: string | null;
  error: string | null;
}

export type BoardResult = "success" | "failed" | "unfinished";

/** One board of a finished run, as the progress window saw it. */
export interface RunBoard {
  board: number;
  port: string;
  board_ip: string;
  uid: string;
  storage: string;
  result: BoardResult;
  started_at_ms: number | null;
  finished_at_ms: number | null;
  last_error: string;
}

export interface RunToRecord {
  /** The id the run was started with: the backend completes its records instead of adding others. */
  run_id?: string | null;
  retry_of: string | null;
  /** The run's argument list exactly as sent to the tool. */
  args: string[];
  exit_code: number | null;
  boards: RunBoard[];
}

export interface FlashedBefore {
  station: string;
  /** Null when that record has no finish time. */
  finished_at: string | null;
  source: "station" | "central";
}

export interface RecordedRun {
  run_id: string;
  records: { board: number; record_id: string; flashed_before: FlashedBefore | null }[];
}

/** One row of `burn_records`; only the members the interface shows are named. */
export interface BoardRecord {
  record_id: string;
  run_id?: string;
  station: string;
  board?: number;
  uid?: string;
  result: BoardResult | string;
  started_at?: string | null;
  finished_at?: string | null;
  product?: string | null;
  image_dir?: string | null;
  image_digest?: string | null;
  tool_sha256?: string | null;
  tool_version?: string | null;
  last_error?: string | null;
  [column: string]: unknown;
}

export interface BoardRecords {
  source: "central" | "station";
  central_error: string | null;
  records: BoardRecord[];
}

export interface RecentRun {
  run_id: string;
  retry_of: string | null;
  station: string;
  started_at: string | null;
  finished_at: string | null;
  product: string | null;
  image_digest: string | null;
  boards: number;
  succeeded: number;
  failed: number;
  unfinished: number;
}

export interface SettingValue {
  value: string;
  /** Set by the environment: shown, not editable. */
  from_system: boolean;
}

export interface RecordsSettings {
  station: SettingValue;
  connection: SettingValue;
  has_password: boolean;
}

/** Why records wait, when a fault holds them: the server or network, the login, the
 * account's rights, the server refusing what is sent, the station's own store. */
export type RecordsCause = "unreachable" | "login" | "permission" | "refused" | "store";

export interface RecordsStatus {
  /** off: no connection set; connecting: set, not yet checked; up_to_date: logged in, nothing
   * waiting; waiting: records to send, or a fault (`cause`). */
  state: "off" | "connecting" | "up_to_date" | "waiting";
  cause?: RecordsCause | null;
  /** The queue's count. */
  waiting: number;
  unreachable_since: string | null;
  /** The server's or driver's text for the fault. */
  last_error: string | null;
  /** Records the server refused, set aside (they hold back nothing). */
  rejected?: number;
  rejected_error?: string | null;
  /** The station store's health. */
  store?: StoreHealth;
}

export interface StoreNotice {
  id: number;
  at: string;
  message: string;
}

/** locked: another program holds the store (writes wait, kept meanwhile); replaced: a notice
 * not yet acknowledged says the store was lost or damaged and a new one started. */
export interface StoreHealth {
  state: "ok" | "locked" | "replaced";
  locked_since: string | null;
  lock_error: string | null;
  pending: number;
  notices: StoreNotice[];
}

export const getImageIdentity = (dirPath: string) =>
  invoke(Commands.getImageIdentity, { dirPath });

export const recordBurnRun = (run: RunToRecord) => invoke(Commands.recordBurnRun, { run });

export const findBoardRecords = (uid: string) => invoke(Commands.findBoardRecords, { uid });

export const listRecentRuns = (limit: number) => invoke(Commands.listRecentRuns, { limit });

export const getRecordsSettings = () => invoke(Commands.getRecordsSettings);

/** `password`: absent keeps the stored one, "" removes it. */
export const saveRecordsSettings = (station: string, connection: string, password?: string) =>
  invoke(Commands.saveRecordsSettings, {
    station,
    connection,
    ...(password === undefined ? {} : { password }),
  });

export const testRecordsConnection = (connection: string, password?: string) =>
  invoke(Commands.testRecordsConnection, {
    connection,
    ...(password === undefined ? {} : { password }),
  });

export const getRecordsStatus = () => invoke(Commands.getRecordsStatus);

/** Takes the store's notices away; answers the new state. */
export const acknowledgeRecordsNotices = () => invoke(Commands.acknowledgeRecordsNotices);
