// What the main window shows in each mode, as plain functions of the station's mode.

import type { BoardConfig, BurnSettings } from "../burn/settings";
import type { GuardMismatch, GuardVerdict, Recipe, RecipeSettings, RecipeSummary, StationMode } from "./api";
import type { ModeSnapshot } from "./stationMode";

export const SHORT_DIGEST = 12;
export const shortDigest = (digest: string) => digest.slice(0, SHORT_DIGEST);

export type OperatorView =
  /** Not read yet: nothing can be changed and nothing started. */
  | { kind: "loading" }
  | { kind: "engineer" }
  | {
      kind: "operator";
      recipe: Recipe;
      name: string;
      version: number;
      image: string;
      tool: string;
      portsEditable: boolean;
      fromSystem: boolean;
    }
  /** Locked, but the recipe cannot be used: the station runs nothing. */
  | { kind: "broken"; error: string; fromSystem: boolean };

export function operatorView(mode: ModeSnapshot): OperatorView {
  if (!mode.loaded) return { kind: "loading" };
  const state = mode.state;
  if (state.mode !== "operator") return { kind: "engineer" };
  if (!state.recipe) return { kind: "broken", error: state.error, fromSystem: state.from_system };
  const recipe = state.recipe;
  return {
    kind: "operator",
    recipe,
    name: recipe.name,
    version: recipe.version,
    image: shortDigest(recipe.image.digest),
    tool: shortDigest(recipe.tool.sha256),
    portsEditable: recipe.policy.allow_port_changes === true,
    fromSystem: state.from_system,
  };
}

/** What the shell offers: settings and drivers only to an engineer. */
export function pagesShown(view: OperatorView, onWindows: boolean) {
  const engineer = view.kind === "engineer";
  return {
    recipes: engineer,
    settings: engineer,
    drivers: engineer && onWindows,
  };
}

/** The run context's members this part fills in. */
export function runModeOf(view: OperatorView): { mode: "engineer" | "operator"; recipe: RecipeSummary | null } {
  if (view.kind === "operator") {
    return { mode: "operator", recipe: { name: view.name, version: view.version, digest: view.recipe.digest } };
  }
  return { mode: view.kind === "engineer" ? "engineer" : "operator", recipe: null };
}

// Members of the page's record that are display state, not a burn setting.
const DISPLAY_MEMBERS = new Set(["activeConfigPanels"]);

/** The page's record as a recipe keeps it: no panel state, no board run states. */
export function recipeSettingsOf(settings: BurnSettings): RecipeSettings {
  const out: RecipeSettings = {};
  for (const [key, value] of Object.entries(settings)) {
    if (!DISPLAY_MEMBERS.has(key)) out[key] = value;
  }
  out.boardConfigs = settings.boardConfigs.map((b) => ({ ...b, status: "idle" }));
  return out;
}

/**
 * The page's record on a station locked to `recipe`: every setting the recipe's, the
 * panels as the page had them; with port changes allowed, each board keeps the port and
 * addresses the page gave it.
 */
export function settingsUnderRecipe(current: BurnSettings, recipe: Recipe): BurnSettings {
  const locked = { ...current, ...recipe.settings } as BurnSettings;
  locked.activeConfigPanels = current.activeConfigPanels;
  const boards = Array.isArray(recipe.settings.boardConfigs)
    ? (recipe.settings.boardConfigs as BoardConfig[])
    : current.boardConfigs;
  locked.boardConfigs = boards.map((board, i) => {
    const mine = current.boardConfigs[i];
    if (recipe.policy.allow_port_changes !== true || !mine) return board;
    return { ...board, serial: { ...board.serial, port: mine.serial.port }, network: { ...mine.network } };
  });
  return locked;
}

/** True when the page's record already says what the recipe says. */
export function sameSettings(a: BurnSettings, b: BurnSettings): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Translation keys and values for each mismatch the guard names (the texts are in both catalogues). */
export interface MismatchLine {
  key: string;
  values: Record<string, string>;
}

export function mismatchLines(mismatch: GuardMismatch): MismatchLine[] {
  if ("error" in mismatch) {
    return [{ key: `recipes.guard.${mismatch.what}Error`, values: { error: mismatch.error } }];
  }
  if (mismatch.what === "tool") {
    return [
      mismatch.found === ""
        ? { key: "recipes.guard.toolUnreadable", values: { expected: mismatch.expected } }
        : { key: "recipes.guard.toolDiffers", values: { expected: mismatch.expected, found: mismatch.found } },
    ];
  }
  const lines: MismatchLine[] = [
    { key: "recipes.guard.imageDiffers", values: { expected: mismatch.expected, found: mismatch.found } },
  ];
  for (const list of ["changed", "added", "removed"] as const) {
    if (mismatch[list].length > 0) {
      lines.push({ key: `recipes.guard.${list}`, values: { files: mismatch[list].join(", ") } });
    }
  }
  return lines;
}

export function verdictLines(verdict: GuardVerdict): MismatchLine[] {
  return verdict.mismatches.flatMap(mismatchLines);
}

/** "Leave operator mode": what the prompt says after an answer. */
export function unlockMessage(
  result: "wrong" | "locked",
  triesLeft: number,
  lockedForMs: number,
): MismatchLine {
  if (result === "locked") {
    return { key: "recipes.unlock.lockedOut", values: { seconds: String(Math.ceil(lockedForMs / 1000)) } };
  }
  return { key: "recipes.unlock.wrong", values: { n: String(triesLeft) } };
}

export type { StationMode };
