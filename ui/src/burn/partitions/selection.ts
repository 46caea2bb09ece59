// Area list, group items, selection order and pruning: plain functions so the
// page and the tests run the same rules.

import type { PartitionOption } from "./partitionOption";

export function isTvlmProduct(productType: string): boolean {
  return productType.includes("TVLM");
}

/** Products whose images sit in the "img_packages" folder below the chosen text. */
export const PACKAGED_IMAGE_PRODUCTS = ["TVLM300", "TVLM800"];
export const IMAGE_PACKAGES_FOLDER = "img_packages";

/** Areas that the backup-area group does not offer. */
const BACKUP_HIDDEN_AREAS = ["miniboot_emmc", "miniboot_ufs", "miniboot_nvme"];

function area(name: string): PartitionOption {
  return { partitionName: name, baseName: name, imageExists: true, fsType: "" };
}

/** The product's `support_disks`, each trimmed; anything but a list gives none. */
export function supportedDisksOf(entry: Record<string, unknown> | undefined): PartitionOption[] {
  const v = entry?.support_disks;
  if (!Array.isArray(v)) return [];
  return v
    .filter((x) => x !== null && x !== undefined)
    .map((x) => String(x).trim())
    .filter((x) => x !== "")
    .map(area);
}

/** TVLM products with a storage get the storage's three areas; others their supported disks. */
export function diskOptions(
  productType: string,
  storageType: string,
  supportedDisks: readonly PartitionOption[],
): PartitionOption[] {
  if (isTvlmProduct(productType) && storageType !== "") {
    const storage = storageType.toLowerCase();
    return [area("miniboot_flash"), area(`miniboot_${storage}`), area(storage)];
  }
  return supportedDisks.slice();
}

export const groupItems = {
  burnAreas: (disks: readonly PartitionOption[]) => disks.filter((d) => d.imageExists),
  backupAreas: (disks: readonly PartitionOption[]) =>
    disks.filter((d) => d.imageExists && !BACKUP_HIDDEN_AREAS.includes(d.baseName)),
  burnPartitions: (parts: readonly PartitionOption[]) => parts.filter((p) => p.imageExists),
  backupPartitions: (parts: readonly PartitionOption[]) =>
    parts.filter((p) => p.fsType !== "" && p.fsType !== "ubifs"),
};

export const GROUP_COLUMNS = { burnAreas: 2, backupAreas: 4, burnPartitions: 4, backupPartitions: 4 };

function unique(names: string[]): string[] {
  return [...new Set(names)];
}

/**
 * Ticking or unticking in an area or burn-partition group: the selection
 * becomes the selected names of the group's whole list, in that list's order.
 */
export function toggleInListOrder(
  list: readonly PartitionOption[],
  selection: readonly string[],
  name: string,
  checked: boolean,
): string[] {
  const chosen = new Set(selection);
  if (checked) chosen.add(name);
  else chosen.delete(name);
  return unique(list.map((o) => o.partitionName).filter((n) => chosen.has(n)));
}

/** The backup-partition group keeps tick order: a tick appends, an untick removes. */
export function toggleInTickOrder(selection: readonly string[], name: string, checked: boolean): string[] {
  if (checked) return selection.includes(name) ? selection.slice() : [...selection, name];
  return selection.filter((n) => n !== name);
}

/**
 * After a new partition list: burn choices keep names with an image, backup
 * choices names present at all; both keep their own order.
 */
export function pruneAfterReload(
  list: readonly PartitionOption[],
  specifiedPartitionList: readonly string[],
  backupPartList: readonly string[],
): { specifiedPartitionList: string[]; backupPartList: string[] } {
  const withImage = new Set(list.filter((o) => o.imageExists).map((o) => o.partitionName));
  const valid = new Set(list.map((o) => o.partitionName));
  return {
    specifiedPartitionList: specifiedPartitionList.filter((n) => withImage.has(n)),
    backupPartList: backupPartList.filter((n) => valid.has(n)),
  };
}

/** Keeps only area names that the current area list offers. */
export function pruneDiskList(
  specifiedDiskList: readonly string[],
  disks: readonly PartitionOption[],
): string[] {
  const names = new Set(disks.map((d) => d.partitionName));
  return specifiedDiskList.filter((n) => names.has(n));
}

/** The areas sent with `--fetch_part`: those the backup-area group can show. */
export function backupAreasToSend(specifiedDiskList: readonly string[]): string[] {
  return specifiedDiskList.filter((n) => !BACKUP_HIDDEN_AREAS.includes(n));
}

export function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}
