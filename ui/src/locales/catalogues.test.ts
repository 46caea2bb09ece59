import en from "./en.json";
import zhCN from "./zh-CN.json";
import i18n from "../shell/i18n";

type Tree = { [k: string]: string | Tree };

function flatten(tree: Tree, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [k, v] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${k}` : k;
    if (typeof v === "string") out.set(key, v);
    else for (const [kk, vv] of flatten(v, key)) out.set(kk, vv);
  }
  return out;
}

const enKeys = flatten(en as Tree);
const zhKeys = flatten(zhCN as Tree);
const ZH_ONLY = ["settings.title", "settings.theme", "settings.dark", "settings.light"];

describe("catalogues", () => {
  it("have the same keys apart from the four Chinese-only ones", () => {
    const onlyZh = [...zhKeys.keys()].filter((k) => !enKeys.has(k)).sort();
    const onlyEn = [...enKeys.keys()].filter((k) => !zhKeys.has(k));
    expect(onlyZh).toEqual([...ZH_ONLY].sort());
    expect(onlyEn).toEqual([]);
    // 125 + 129 keys, plus drivers.installSuccess in both, plus the 20 of the run summary,
    // watchdog, retry, saved log and report in both, plus the 54 of the board records
    // (history page, records settings and state, image identity) in both, plus the 11 of
    // the records' causes, refused records and the station store's notices in both, plus
    // the 3 of the interrupted runs' notice in both, plus the 75 of the recipes (page,
    // operator mode, guard at Start, line key) in both, plus the 14 of hands-free mode in
    // both, plus the 50 of work orders, serials, yield and the Line page in both, plus the
    // 4 of the recipes' policy (its three requirements and "Required by the recipe") in both.
    expect(enKeys.size).toBe(357);
    expect(zhKeys.size).toBe(361);
  });

  it("hold no empty text", () => {
    for (const [k, v] of [...enKeys, ...zhKeys]) expect(v, k).not.toBe("");
  });

  it.each([
    ["navigation.burn", "Burn", "烧  录"],
    ["navigation.drivers", "Drivers", "驱  动"],
    ["burn.firmwareType", "Fimware Type", "固件类型"],
    ["burn.start", "Start Burn", "开始升级"],
    ["burn.serial.scanning", "Scanning serial ports...", "扫描串口中..."],
    ["burn.boardStatus.success", "Success", "成功"],
    ["pages.logs.searchPlaceholder", "Search logs", "搜索日志"],
    ["settings.levels.debug", "Debug", "调试"],
    ["drivers.scanSuccess", "Driver scan completed successfully!", "驱动扫描成功"],
    ["pages.logs.saveLog", "Save log", "保存日志"],
    ["pages.logs.retryFailed", "Retry failed boards ({n})", "重试失败的板子 ({n})"],
    ["pages.logs.retrySeparator", "— retry of boards {boards} —", "— 重试板子 {boards} —"],
    ["settings.watchdog", "Progress watchdog", "进度看门狗"],
    [
      "burn.storageTypeHelp",
      "Please select the type for device storage media(e.g. eMMC, UFS, Nandflash)",
      "请选择设备的存储介质类型，支持 eMMC、UFS、Nandflash",
    ],
  ])("%s reads exactly", (key, enText, zhText) => {
    expect(enKeys.get(key)).toBe(enText);
    expect(zhKeys.get(key)).toBe(zhText);
  });

  it.each([
    ["burn.downloadModeHelp", 16, 10],
    ["burn.linkTypeHelp", 6, 5],
    ["burn.batchNumberHelp", 3, 2],
    ["burn.productTypeHelp", 3, 3],
  ])("%s keeps its lines (%i en, %i zh-CN)", (key, enLines, zhLines) => {
    expect(enKeys.get(key)!.split("\n")).toHaveLength(enLines);
    expect(zhKeys.get(key)!.split("\n")).toHaveLength(zhLines);
  });

  it("keep leading and trailing blanks inside help lines", () => {
    const lines = enKeys.get("burn.downloadModeHelp")!.split("\n");
    expect(lines[0]).toBe(
      "Available download modes will be automatically matched based on the selected device connection type. ",
    );
    expect(lines[3]).toBe("   - Connection type: USB (for non-empty boards)  ");
    expect(lines[15]).toBe(
      "5. For other download modes, please refer to user documentation for detailed instructions",
    );
    const zh = zhKeys.get("burn.downloadModeHelp")!.split("\n");
    expect(zh[4]).toBe(
      "   - 连接类型：USB， 空板情况，整机烧录， 单USB连接，速度快，需要手动拨码让设备进入到 DFU 引导模式 ",
    );
    expect(enKeys.get("burn.linkTypeHelp")!.split("\n")[4]).toBe(
      "  3. Each connection method may use different protocols and operation procedures. ",
    );
  });
});

describe("i18n set-up", () => {
  afterEach(async () => {
    await i18n.changeLanguage("zh-CN");
  });

  it("starts in Chinese", () => {
    expect(i18n.language).toBe("zh-CN");
    expect(i18n.t("burn.board")).toBe("板卡");
  });

  it("fills single-brace parameters", async () => {
    await i18n.changeLanguage("en");
    expect(i18n.t("drivers.installSuccess", { name: "CH341" })).toBe(
      "Driver CH341 installed successfully",
    );
    await i18n.changeLanguage("zh-CN");
    expect(i18n.t("drivers.installSuccess", { name: "CH341" })).toBe("驱动 CH341 安装成功");
  });

  it("falls back to English for a key Chinese lacks", async () => {
    i18n.addResource("en", "translation", "test.onlyEnglish", "only here");
    expect(i18n.t("test.onlyEnglish")).toBe("only here");
  });
});
