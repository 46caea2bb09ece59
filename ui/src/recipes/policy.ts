// A recipe's policy as the screens read it: every member a boolean, absent meaning false.

import { POLICY_MEMBERS, type Recipe, type RecipePolicy } from "./api";
import type { OperatorView } from "./operatorView";

export type PolicyMember = (typeof POLICY_MEMBERS)[number];

/** The catalogue key that names each member (in the Save dialog and the recipe's details). */
export const POLICY_LABELS: Record<PolicyMember, string> = {
  allow_port_changes: "recipes.allowPortChanges",
  require_work_order: "recipes.requireWorkOrder",
  scan_serials: "recipes.scanSerials",
  hands_free: "recipes.handsFree",
};

export const NO_POLICY: RecipePolicy = {
  allow_port_changes: false,
  require_work_order: false,
  scan_serials: false,
  hands_free: false,
};

export function policyOf(recipe: Pick<Recipe, "policy">): RecipePolicy {
  const out = { ...NO_POLICY };
  for (const member of POLICY_MEMBERS) out[member] = recipe.policy[member] === true;
  return out;
}

/** What the station's recipe requires: nothing outside operator mode. */
export function requiredBy(view: OperatorView): RecipePolicy {
  return view.kind === "operator" ? policyOf(view.recipe) : NO_POLICY;
}
