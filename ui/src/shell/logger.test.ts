import { formatTimestamp, logger, shouldLog } from "./logger";

describe("formatTimestamp", () => {
  it.each([
    [new Date(2025, 2, 7, 9, 5, 1), "2025-03-07 09:05:01"],
    [new Date(2026, 11, 31, 23, 59, 59), "2026-12-31 23:59:59"],
    [new Date(2024, 0, 1, 0, 0, 0), "2024-01-01 00:00:00"],
  ])("%s -> %s", (d, text) => {
    expect(formatTimestamp(d)).toBe(text);
  });
});

describe("logger", () => {
  const spies = {
    debug: vi.spyOn(console, "debug").mockImplementation(() => {}),
    info: vi.spyOn(console, "info").mockImplementation(() => {}),
    warn: vi.spyOn(console, "warn").mockImplementation(() => {}),
    error: vi.spyOn(console, "error").mockImplementation(() => {}),
  };
  const written = () =>
    Object.values(spies).reduce((n, s) => n + s.mock.calls.length, 0);

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2025, 2, 7, 9, 5, 1));
    Object.values(spies).forEach((s) => s.mockClear());
  });
  afterEach(() => {
    vi.useRealTimers();
    logger.setLevel("info");
  });

  it.each([
    ["debug", "debug", "DEBUG", "#4CAF50"],
    ["info", "info", "INFO", "#2196F3"],
    ["warning", "warn", "WARNING", "#FF9800"],
    ["error", "error", "ERROR", "#FF0000"],
  ] as const)("%s writes a coloured header and the values unchanged", (call, sink, name, colour) => {
    logger.setLevel("debug");
    const obj = { a: 1 };
    logger[call]("text", obj, 3);
    expect(spies[sink]).toHaveBeenCalledWith(
      `%c[2025-03-07 09:05:01] [${name}]`,
      `color: ${colour}`,
      "text",
      obj,
      3,
    );
  });

  // [current level, calls that write]
  it.each([
    ["debug", ["debug", "info", "warning", "error"]],
    ["info", ["info", "warning", "error"]],
    ["warning", ["warning", "error"]],
    ["error", ["error"]],
    ["critical", []],
    ["verbose", []],
  ])("at level %s writes %j", (level, writes) => {
    logger.setLevel(level);
    expect(logger.getLevel()).toBe(level);
    for (const call of ["debug", "info", "warning", "error"] as const) {
      Object.values(spies).forEach((s) => s.mockClear());
      logger[call]("x");
      expect(written(), `${call} at ${level}`).toBe(writes.includes(call) ? 1 : 0);
    }
  });

  it("agrees with shouldLog", () => {
    expect(shouldLog("debug", "info")).toBe(false);
    expect(shouldLog("error", "warning")).toBe(true);
    expect(shouldLog("error", "bogus")).toBe(false);
  });

  it("starts at info", async () => {
    vi.resetModules();
    const fresh = await import("./logger");
    expect(fresh.logger.getLevel()).toBe("info");
  });
});
