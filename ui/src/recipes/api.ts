// The station's recipes in the backend: the shapes of its answers. Members keep the
// backend's names (the recipe document's own). A recipe's texts are data: the interface
// shows them as text, never as markup.

/** The burn settings record a recipe froze (the page's record, less what is only display). */
export type RecipeSettings = Record<string, unknown>;

/** What an operator may still change on a locked station, and what each run needs there. */
export interface RecipePolicy {
  /** Serial ports and network addresses of the boards' slots (they differ between stations). */
  allow_port_changes: boolean;
  /** Start is refused without a work order. */
  require_work_order: boolean;
  /** Every board's serial is scanned before each run. */
  scan_serials: boolean;
  /** A run starts by itself once every board is connected. */
  hands_free: boolean;
}

/** The policy members, in the order the dialogs show them. */
export const POLICY_MEMBERS = ["allow_port_changes", "require_work_order", "scan_serials", "hands_free"] as const;

export interface Recipe {
  format: string;
  format_version: number;
  name: string;
  version: number;
  author: string;
  created_at: string;
  app_version: string;
  settings: RecipeSettings;
  policy: Partial<RecipePolicy>;
  /** The tool's arguments built from `settings` when saved; absent in an older recipe. */
  tool_args?: string[];
  image: { digest: string; file_count: number; total_bytes: number; manifest: [string, number, string][] };
  tool: { sha256: string };
  digest: string;
  signature?: string;
}

export interface RecipeEntry {
  name: string;
  version: number;
  author: string;
  created_at: string;
  digest: string;
  signed: boolean;
}

export interface RecipeSummary {
  name: string;
  version: number;
  digest: string;
}

export interface RecipeDifference {
  /** "settings.boardConfigs[2].serial.port" */
  path: string;
  before: unknown;
  after: unknown;
}

export interface PublishedRecipe {
  name: string;
  version: number;
  digest: string;
  signed: boolean;
  station: string;
  published_at: string;
}

export interface StationMode {
  mode: "engineer" | "operator";
  recipe: Recipe | null;
  /** Operator mode set by IT (an environment variable or a file beside the executable). */
  from_system: boolean;
  has_password: boolean;
  line_public_key: { value: string; from_system: boolean };
  /** The engineer password prompt is locked for this long after five wrong tries. */
  locked_for_ms: number;
  /** Why the locked recipe cannot be used (then nothing runs). */
  error: string;
}

export interface UnlockVerdict {
  result: "accepted" | "wrong" | "locked";
  tries_left: number;
  locked_for_ms: number;
}

/** One thing the guard at Start found different from the recipe. */
export type GuardMismatch =
  | { what: "recipe"; error: string }
  | { what: "image"; error: string }
  | {
      what: "image";
      expected: string;
      found: string;
      added: string[];
      removed: string[];
      changed: string[];
    }
  | { what: "tool"; expected: string; found: string };

export interface GuardVerdict {
  mode: "engineer" | "operator";
  allowed: boolean;
  mismatches: GuardMismatch[];
  recipe?: RecipeSummary;
}

/** Hashing of an image folder for a recipe ("save") or for the guard at Start ("start"). */
export interface GuardProgress {
  purpose: "save" | "start";
  done_bytes: number;
  total_bytes: number;
}
