import { handsFreeUnderRecipe, type HandsFreeSettings } from "../burn/handsFreeSettings";
import { createDefaultSettings } from "../burn/settings";
import type { StationWork } from "../burn/stationWork";
import { workOrderRequired, workUnderRecipe } from "../burn/workContext";
import type { GuardMismatch, Recipe } from "./api";
import {
  mismatchLines,
  operatorView,
  pagesShown,
  recipeSettingsOf,
  runModeOf,
  settingsUnderRecipe,
  unlockMessage,
} from "./operatorView";
import { requiredBy } from "./policy";
import { ENGINEER_MODE } from "./stationMode";
import { operatorMode, testRecipe } from "./testRecipe";

describe("operator view", () => {
  it.each([
    ["not read yet", { loaded: false } as const, "loading", { recipes: false, settings: false, drivers: false }],
    ["engineer", { loaded: true, state: ENGINEER_MODE } as const, "engineer", { recipes: true, settings: true, drivers: true }],
    ["operator", { loaded: true, state: operatorMode() } as const, "operator", { recipes: false, settings: false, drivers: false }],
    [
      "locked to a damaged recipe",
      { loaded: true, state: operatorMode(null, { error: "the locked recipe is damaged" }) } as const,
      "broken",
      { recipes: false, settings: false, drivers: false },
    ],
  ])("%s: %s, pages %j", (_, mode, kind, pages) => {
    const view = operatorView(mode);
    expect(view.kind).toBe(kind);
    expect(pagesShown(view, true)).toEqual(pages);
  });

  it("names the recipe with short identities, its policy and who set it", () => {
    const view = operatorView({ loaded: true, state: operatorMode(testRecipe(), { from_system: true }) });
    expect(view).toMatchObject({
      kind: "operator",
      name: "K2 <b>line</b> 7",
      version: 3,
      image: "ab12cd34ef56",
      tool: "9f8e7d6c5b4a",
      portsEditable: true,
      fromSystem: true,
    });
    expect(runModeOf(view)).toEqual({ mode: "operator", recipe: { name: "K2 <b>line</b> 7", version: 3, digest: "d1".repeat(32) } });
    expect(runModeOf(operatorView({ loaded: true, state: ENGINEER_MODE }))).toEqual({ mode: "engineer", recipe: null });
  });

  it("a locked station takes every setting from the recipe; ports only where the recipe allows", () => {
    const mine = { ...createDefaultSettings(), activeConfigPanels: ["basic", "advanced"] };
    mine.boardConfigs[0].serial.port = "COM9";
    mine.boardConfigs[0].network.net_board_ip = "192.168.9.9";

    const allowed = settingsUnderRecipe(mine, testRecipe());
    expect(allowed).toMatchObject({ productType: "TVLM300", dlMode: "xmodem_fastboot", batchNum: 2 });
    expect(allowed.activeConfigPanels).toEqual(["basic", "advanced"]);
    expect(allowed.boardConfigs.map((b) => b.serial.port)).toEqual(["COM9", "/dev/ttyUSB1"]);
    expect(allowed.boardConfigs[0].network.net_board_ip).toBe("192.168.9.9");
    expect(allowed.boardConfigs[0].serial.baudrate).toBe(115200);

    const fixed = settingsUnderRecipe(mine, testRecipe({ policy: { allow_port_changes: false } }));
    expect(fixed.boardConfigs.map((b) => b.serial.port)).toEqual(["/dev/ttyUSB0", "/dev/ttyUSB1"]);
    expect(fixed.boardConfigs[0].network.net_board_ip).toBe("10.0.0.10");
  });

  it("a recipe keeps the burn settings, not the panels or the boards' run states", () => {
    const settings = { ...createDefaultSettings(), activeConfigPanels: ["advanced"] };
    settings.boardConfigs[0].status = "failed";
    const kept = recipeSettingsOf(settings);
    expect(kept).not.toHaveProperty("activeConfigPanels");
    expect((kept.boardConfigs as { status: string }[])[0].status).toBe("idle");
    expect(settings.boardConfigs[0].status).toBe("failed");
    expect(kept.productType).toBe("K2");
  });

  it.each<[string, GuardMismatch, [string, Record<string, string>][]]>([
    [
      "an image with changed, added and removed files",
      { what: "image", expected: "ab12cd34ef56", found: "0011aa22bb33", added: ["new.img"], removed: ["a.img", "b.img"], changed: ["boot.img"] },
      [
        ["recipes.guard.imageDiffers", { expected: "ab12cd34ef56", found: "0011aa22bb33" }],
        ["recipes.guard.changed", { files: "boot.img" }],
        ["recipes.guard.added", { files: "new.img" }],
        ["recipes.guard.removed", { files: "a.img, b.img" }],
      ],
    ],
    ["an unreadable folder", { what: "image", error: "no such folder" }, [["recipes.guard.imageError", { error: "no such folder" }]]],
    ["another tool", { what: "tool", expected: "9f8e7d6c5b4a", found: "123456789abc" }, [["recipes.guard.toolDiffers", { expected: "9f8e7d6c5b4a", found: "123456789abc" }]]],
    ["no tool", { what: "tool", expected: "9f8e7d6c5b4a", found: "" }, [["recipes.guard.toolUnreadable", { expected: "9f8e7d6c5b4a" }]]],
    ["a bad signature", { what: "recipe", error: "the recipe is not signed" }, [["recipes.guard.recipeError", { error: "the recipe is not signed" }]]],
  ])("the guard's refusal names %s", (_, mismatch, lines) => {
    expect(mismatchLines(mismatch).map((l) => [l.key, l.values])).toEqual(lines);
  });

  it.each([
    ["wrong", 3, 0, "recipes.unlock.wrong", { n: "3" }],
    ["locked", 0, 59_001, "recipes.unlock.lockedOut", { seconds: "60" }],
  ] as const)("a %s password says so", (result, left, ms, key, values) => {
    expect(unlockMessage(result, left, ms)).toEqual({ key, values });
  });
});

describe("what a locked station's recipe requires", () => {
  const work: StationWork = { workOrder: "", serials: { 1: "typed" }, scanSerials: false, shiftStarts: [] };
  const handsFree: HandsFreeSettings = { enabled: false, settleMs: 3000 };
  const locked = (policy: Recipe["policy"]) =>
    operatorView({ loaded: true, state: operatorMode(testRecipe({ policy })) });
  it.each([
    ["engineer mode", operatorView({ loaded: true, state: ENGINEER_MODE }), false, false, false],
    ["not read yet", operatorView({ loaded: false }), false, false, false],
    ["a damaged lock", operatorView({ loaded: true, state: operatorMode(null, { error: "x" }) }), false, false, false],
    ["no requirement", locked({ allow_port_changes: true }), false, false, false],
    ["serials", locked({ scan_serials: true }), true, false, false],
    ["hands-free", locked({ hands_free: true }), false, true, false],
    ["a work order", locked({ require_work_order: true }), false, false, true],
    ["a member that is not true", locked({ scan_serials: "yes" } as unknown as Recipe["policy"]), false, false, false],
  ])("%s: serials scanned %s, hands-free %s, work order %s", (_, view, scan, hands, order) => {
    expect(workUnderRecipe(work, view)).toEqual({ ...work, scanSerials: scan });
    expect(handsFreeUnderRecipe(handsFree, requiredBy(view).hands_free)).toEqual({ ...handsFree, enabled: hands });
    expect(workOrderRequired(view)).toBe(order);
  });

  it("keeps the station's own choice when the recipe requires nothing", () => {
    const view = locked({});
    expect(workUnderRecipe({ ...work, scanSerials: true }, view).scanSerials).toBe(true);
    expect(handsFreeUnderRecipe({ ...handsFree, enabled: true }, requiredBy(view).hands_free).enabled).toBe(true);
  });
});
