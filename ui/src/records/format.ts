// How records' values are written on screen: digests short, sizes in binary units, and
// the station's times as the station wrote them (the offset of a time is the station's,
// so its clock reading is shown as it is, not turned into this machine's zone).

/** The first 12 hex digits: enough to tell images apart at a glance. */
export const SHORT_DIGEST_LENGTH = 12;

export function shortDigest(digest: string | null | undefined): string {
  return digest ? digest.slice(0, SHORT_DIGEST_LENGTH) : "";
}

const UNITS = ["B", "KB", "MB", "GB", "TB"] as const;

/** "512 B", "1.5 KB", "3.2 GB": one decimal from a kilobyte on, 1024 to the next unit. */
export function sizeText(bytes: number): string {
  let value = Math.max(0, bytes);
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return unit === 0 ? `${Math.round(value)} ${UNITS[0]}` : `${value.toFixed(1)} ${UNITS[unit]}`;
}

/** Whole percent of the bytes hashed so far, 0 when the size is not known yet. */
export function hashedPercent(done: number, total: number): number {
  if (!(total > 0)) return 0;
  return Math.min(100, Math.floor((done / total) * 100));
}

const ISO_TIME = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}):(\d{2})(?::(\d{2}))?/;

function localDate(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/**
 * "10:32" for a time of today, "2026-12-16 10:32" for another day; a text that is not an
 * ISO time is shown unchanged.
 */
export function clockText(iso: string, now: Date = new Date()): string {
  const m = ISO_TIME.exec(iso);
  if (!m) return iso;
  const time = `${m[2]}:${m[3]}`;
  return m[1] === localDate(now) ? time : `${m[1]} ${time}`;
}

/** "2026-12-16 10:32:05": date and time to the second, as the station wrote them. */
export function dateTimeText(iso: string | null | undefined): string {
  if (!iso) return "";
  const m = ISO_TIME.exec(iso);
  return m ? `${m[1]} ${m[2]}:${m[3]}:${m[4] ?? "00"}` : iso;
}
