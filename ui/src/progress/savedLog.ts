// What "Save log" writes: every entry of the log, one per line.

import { fileStamp } from "./localTime";

/** Each message with its own terminator (LF, CR LF or CR, or none) replaced by one LF. */
export function logFileText(messages: Iterable<string>): string {
  let text = "";
  for (const m of messages) text += m.replace(/(?:\r\n|\n|\r)$/, "") + "\n";
  return text;
}

/** quarn-log-YYYYMMDD-HHMMSS.txt after the local time `when`. */
export function suggestedLogName(when: Date): string {
  return `quarn-log-${fileStamp(when)}.txt`;
}
