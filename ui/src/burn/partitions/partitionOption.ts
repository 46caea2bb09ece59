// Partitions of an image directory: the descriptor lines answered by
// `get_storage_partitions`, parsed into selectable items.

import { invoke } from "../../host";
import { Commands } from "../../host/commands";
import { logger } from "../../shell/logger";
import { toast } from "../../shell/toast";

export interface PartitionOption {
  partitionName: string;
  baseName: string;
  imageExists: boolean;
  /** File-system type; "" when unknown. A description without one sends the text "null". */
  fsType: string;
}

// Fixed texts, the same in every interface language.
const LOAD_FAILED_PREFIX = "Load partitions failed: ";
const INVALID_DATA_MESSAGE = "Invalid partition data";
const INVALID_FORMAT_PREFIX = "Invalid partition format: ";

const FIELD_SEPARATOR = " - ";

/** Removes the first occurrence of `label`, then trims. */
function field(part: string, label: string): string {
  return part.replace(label, "").trim();
}

/**
 * One descriptor line: NAME - base_name: B - exists: true|false - fs_type: F.
 * The fields are not escaped, so a name holding " - " cannot be read back.
 */
export function parsePartitionLine(line: unknown): PartitionOption {
  const text = typeof line === "string" ? line : String(line);
  const parts = typeof line === "string" ? text.split(FIELD_SEPARATOR) : [];
  if (parts.length !== 4) throw new Error(INVALID_FORMAT_PREFIX + text);
  return {
    partitionName: parts[0].trim(),
    baseName: field(parts[1], "base_name: "),
    imageExists: field(parts[2], "exists: ") === "true",
    fsType: field(parts[3], "fs_type: "),
  };
}

/** The whole answer; one bad line discards all of it. */
export function parsePartitionAnswer(answer: unknown): PartitionOption[] {
  if (!Array.isArray(answer)) throw new Error(INVALID_DATA_MESSAGE);
  return answer.map(parsePartitionLine);
}

function failureText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === "string" ? e : String(e);
}

/**
 * Reads the partition list of `dirPath`. A failure is reported (console, and a warning
 * notification while `stillWanted()` says the answer still matters: a failure for a path
 * the field no longer holds is no news) and answered with null.
 */
export async function loadStoragePartitions(
  dirPath: string,
  stillWanted: () => boolean = () => true,
): Promise<PartitionOption[] | null> {
  try {
    const answer = await invoke(Commands.getStoragePartitions, { dirPath });
    return parsePartitionAnswer(answer);
  } catch (e) {
    logger.warning("Failed to load partitions:", e);
    if (stillWanted()) toast.warning(LOAD_FAILED_PREFIX + failureText(e));
    return null;
  }
}
