import i18n from "../shell/i18n";
import type { RecordsStatus } from "./api";
import { clockText, dateTimeText, hashedPercent, shortDigest, sizeText } from "./format";
import { recordsStatusText } from "./statusText";

describe("record values on screen", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [5 * 1024 ** 3 + 300 * 1024 ** 2, "5.3 GB"],
    [2 * 1024 ** 5, "2048.0 TB"],
  ])("sizeText(%d) is %s", (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each([
    ["9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", "9f86d081884c"],
    ["abc", "abc"],
    [null, ""],
    [undefined, ""],
  ])("shortDigest(%j) is %j", (digest, short) => {
    expect(shortDigest(digest)).toBe(short);
  });

  it.each([
    [0, 0, 0],
    [50, 0, 0],
    [1, 3, 33],
    [3, 3, 100],
    [4, 3, 100],
  ])("hashedPercent(%d of %d) is %d", (done, total, percent) => {
    expect(hashedPercent(done, total)).toBe(percent);
  });

  const now = new Date(2026, 11, 17, 15, 0, 0);
  it.each([
    // The station's clock reading is kept whatever its offset: no conversion to this zone.
    ["2026-12-17T10:32:05.120+08:00", "10:32"],
    ["2026-12-17T23:59:59-11:00", "23:59"],
    ["2026-12-16T10:32:05+08:00", "2026-12-16 10:32"],
    ["not a time", "not a time"],
  ])("clockText(%s) is %s on 2026-12-17", (iso, text) => {
    expect(clockText(iso, now)).toBe(text);
  });

  it.each([
    ["2026-12-17T10:32:05.120+08:00", "2026-12-17 10:32:05"],
    ["2026-12-17T10:32+08:00", "2026-12-17 10:32:00"],
    [null, ""],
    ["yesterday", "yesterday"],
  ])("dateTimeText(%j) is %j", (iso, text) => {
    expect(dateTimeText(iso)).toBe(text);
  });
});

describe("recordsStatusText", () => {
  const status = (s: Partial<RecordsStatus>): RecordsStatus => ({
    state: "waiting",
    waiting: 0,
    unreachable_since: null,
    last_error: null,
    ...s,
  });
  const now = new Date(2026, 11, 17, 15, 0, 0);

  it.each([
    { locale: "en", s: status({ state: "up_to_date" }), showOff: false, text: "Central records: up to date" },
    { locale: "zh-CN", s: status({ state: "up_to_date" }), showOff: false, text: "中心记录：已全部上传" },
    {
      locale: "en",
      s: status({ waiting: 12, unreachable_since: "2026-12-17T10:32:05+08:00" }),
      showOff: false,
      text: "12 waiting, server unreachable since 10:32",
    },
    {
      locale: "zh-CN",
      s: status({ waiting: 12, unreachable_since: "2026-12-17T10:32:05+08:00" }),
      showOff: false,
      text: "12 条等待上传，服务器自 10:32 起无法连接",
    },
    // Reachable, still sending.
    { locale: "en", s: status({ waiting: 3 }), showOff: false, text: "3 waiting to be sent" },
    { locale: "en", s: status({ state: "off" }), showOff: true, text: "Central records: off" },
    // The progress window keeps quiet about records that are off.
    { locale: "en", s: status({ state: "off" }), showOff: false, text: null },
  ])("$locale: $s.state, $s.waiting waiting → $text", async ({ locale, s, showOff, text }) => {
    await i18n.changeLanguage(locale);
    expect(recordsStatusText(s, i18n.t.bind(i18n), { showOff, now })).toBe(text);
  });
});
