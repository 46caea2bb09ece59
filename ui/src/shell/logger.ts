// Console logger of one window. Writes only to the developer console.

const LEVELS = ["debug", "info", "warning", "error", "critical"] as const;
export type LevelName = (typeof LEVELS)[number];

const COLOURS: Record<Exclude<LevelName, "critical">, string> = {
  debug: "#4CAF50",
  info: "#2196F3",
  warning: "#FF9800",
  error: "#FF0000",
};

const CONSOLE: Record<Exclude<LevelName, "critical">, "debug" | "info" | "warn" | "error"> = {
  debug: "debug",
  info: "info",
  warning: "warn",
  error: "error",
};

function pad(n: number): string {
  return String(n).padStart(2, "0");
}

export function formatTimestamp(d: Date): string {
  return (
    `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
    `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`
  );
}

/** Rank of a level name; an unknown name ranks above every call, so nothing is written. */
function rank(level: string): number {
  const i = (LEVELS as readonly string[]).indexOf(level);
  return i < 0 ? Number.POSITIVE_INFINITY : i;
}

export function shouldLog(call: LevelName, current: string): boolean {
  return rank(call) >= rank(current);
}

// A stored level is taken unchanged even when it is not a known name.
let currentLevel: string = "info";

function write(level: Exclude<LevelName, "critical">, values: unknown[]): void {
  if (!shouldLog(level, currentLevel)) return;
  const header = `[${formatTimestamp(new Date())}] [${level.toUpperCase()}]`;
  console[CONSOLE[level]](`%c${header}`, `color: ${COLOURS[level]}`, ...values);
}

export const logger = {
  setLevel(level: string): void {
    currentLevel = level;
  },
  getLevel(): string {
    return currentLevel;
  },
  debug: (...values: unknown[]) => write("debug", values),
  info: (...values: unknown[]) => write("info", values),
  warning: (...values: unknown[]) => write("warning", values),
  error: (...values: unknown[]) => write("error", values),
};

export default logger;
