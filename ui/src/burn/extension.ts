// How the partition and area selection meets the burn page.
//
// The burn page calls `usePartitionExtension(api)` of ./partitions once per
// render. The partition code returns the nodes for the four checkbox groups (the page
// draws each only where and when its row is shown) and may react to the
// product entry being applied and to any change of the record.

import type { ReactNode } from "react";
import type { ProductEntry } from "./options";
import type { BurnSettings } from "./settings";
import type { SlotName } from "./visibility";

export interface BurnPageApi {
  /** The record as it is now (always the latest, also inside async callbacks). */
  getSettings(): BurnSettings;
  /** The record of the current render. */
  settings: BurnSettings;
  /** Changes fields of the record; saves it and runs the page's rules. */
  update(patch: Partial<BurnSettings>): void;
  getProduct(key: string): ProductEntry | undefined;
}

export interface BurnExtension {
  slots: Partial<Record<SlotName, ReactNode>>;
  /** Product rule step 6 (`updateSupportedDisks`). */
  onProductEntryApplied?(entry: ProductEntry): void;
  /** Runs last on every change of the record; may return a correction (e.g. area pruning). */
  reviseSettings?(prev: BurnSettings, next: BurnSettings): Partial<BurnSettings> | void;
}
