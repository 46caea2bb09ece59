import { describe, expect, it } from "vitest";
import type { PartitionOption } from "./partitionOption";
import {
  backupAreasToSend,
  diskOptions,
  groupItems,
  pruneAfterReload,
  pruneDiskList,
  supportedDisksOf,
  toggleInListOrder,
  toggleInTickOrder,
} from "./selection";

const names = (items: readonly PartitionOption[]) => items.map((o) => o.partitionName);

function part(partitionName: string, imageExists: boolean, fsType: string): PartitionOption {
  return { partitionName, baseName: partitionName, imageExists, fsType };
}

describe("supportedDisksOf", () => {
  it.each([
    { entry: { support_disks: [" miniboot_all ", "emmc", null, "  "] }, disks: ["miniboot_all", "emmc"] },
    { entry: { support_disks: "emmc" }, disks: [] },
    { entry: {}, disks: [] },
    { entry: undefined, disks: [] },
  ])("$entry", ({ entry, disks }) => {
    const items = supportedDisksOf(entry);
    expect(names(items)).toEqual(disks);
    for (const d of items) expect(d).toEqual({ partitionName: d.partitionName, baseName: d.partitionName, imageExists: true, fsType: "" });
  });
});

describe("diskOptions", () => {
  const supported = supportedDisksOf({ support_disks: ["miniboot_all", "emmc"] });
  it.each([
    { product: "TVLM300", storage: "ufs", areas: ["miniboot_flash", "miniboot_ufs", "ufs"] },
    { product: "TVLM800", storage: "UFS", areas: ["miniboot_flash", "miniboot_ufs", "ufs"] },
    { product: "TVLM300", storage: "emmc", areas: ["miniboot_flash", "miniboot_emmc", "emmc"] },
    { product: "XTVLMX", storage: "nvme", areas: ["miniboot_flash", "miniboot_nvme", "nvme"] },
    { product: "TVLM300", storage: "", areas: ["miniboot_all", "emmc"] },
    { product: "TVLK2", storage: "emmc", areas: ["miniboot_all", "emmc"] },
    { product: "tvlm300", storage: "ufs", areas: ["miniboot_all", "emmc"] },
  ])("$product with storage '$storage'", ({ product, storage, areas }) => {
    expect(names(diskOptions(product, storage, supported))).toEqual(areas);
  });
});

describe("group items", () => {
  const parts = [
    part("boot", true, "null"),
    part("system", false, "ext4"),
    part("app", true, ""),
    part("data", true, "ubifs"),
    part("vendor", false, ""),
  ];
  const ufsAreas = diskOptions("TVLM300", "ufs", []);
  const supported = supportedDisksOf({
    support_disks: ["miniboot_emmc", "miniboot_ufs", "miniboot_nvme", "miniboot_flash", "emmc"],
  });

  it.each([
    { group: "burnAreas", list: ufsAreas, offered: ["miniboot_flash", "miniboot_ufs", "ufs"] },
    { group: "backupAreas", list: ufsAreas, offered: ["miniboot_flash", "ufs"] },
    { group: "backupAreas", list: supported, offered: ["miniboot_flash", "emmc"] },
    { group: "burnPartitions", list: parts, offered: ["boot", "app", "data"] },
    // "null" is a type; an empty type or ubifs is never backed up; an image is not needed.
    { group: "backupPartitions", list: parts, offered: ["boot", "system"] },
  ] as const)("$group offers $offered", ({ group, list, offered }) => {
    expect(names(groupItems[group](list))).toEqual(offered);
  });
});

describe("selection order", () => {
  const areas = diskOptions("TVLM300", "ufs", []);

  it("area and burn-partition groups store the list's order, whatever the tick order", () => {
    let sel: string[] = [];
    sel = toggleInListOrder(areas, sel, "ufs", true);
    sel = toggleInListOrder(areas, sel, "miniboot_flash", true);
    expect(sel).toEqual(["miniboot_flash", "ufs"]);
    sel = toggleInListOrder(areas, sel, "miniboot_ufs", true);
    expect(sel).toEqual(["miniboot_flash", "miniboot_ufs", "ufs"]);
    sel = toggleInListOrder(areas, sel, "miniboot_flash", false);
    expect(sel).toEqual(["miniboot_ufs", "ufs"]);
  });

  it("a tick drops names the list no longer holds and lists a duplicated name once", () => {
    const parts = [part("boot", true, ""), part("app", true, ""), part("boot", true, "")];
    expect(toggleInListOrder(parts, ["gone", "app"], "boot", true)).toEqual(["boot", "app"]);
  });

  it("the backup-partition group keeps tick order", () => {
    let sel: string[] = [];
    for (const n of ["system", "app", "boot"]) sel = toggleInTickOrder(sel, n, true);
    expect(sel).toEqual(["system", "app", "boot"]);
    sel = toggleInTickOrder(sel, "app", false);
    sel = toggleInTickOrder(sel, "app", true);
    expect(sel).toEqual(["system", "boot", "app"]);
    expect(toggleInTickOrder(sel, "boot", true)).toEqual(sel);
  });
});

describe("pruning", () => {
  it("after a reload: burn choices need an image, backup choices only a name in the list", () => {
    const list = [part("boot", true, "null"), part("system", false, "ext4"), part("app", true, "")];
    expect(pruneAfterReload(list, ["app", "system", "gone", "boot"], ["gone", "system", "boot"])).toEqual({
      specifiedPartitionList: ["app", "boot"],
      backupPartList: ["system", "boot"],
    });
  });

  it.each([
    {
      what: "TVLM storage emmc to ufs",
      selected: ["miniboot_flash", "emmc"],
      areas: diskOptions("TVLM300", "ufs", []),
      kept: ["miniboot_flash"],
    },
    {
      what: "product change to one with other support_disks",
      selected: ["a", "b"],
      areas: supportedDisksOf({ support_disks: ["b", "c"] }),
      kept: ["b"],
    },
    { what: "an empty area list", selected: ["a"], areas: [], kept: [] },
  ])("area selection: $what", ({ selected, areas, kept }) => {
    expect(pruneDiskList(selected, areas)).toEqual(kept);
  });
});

describe("backupAreasToSend", () => {
  it("drops the areas the backup-area group hides, keeping the order", () => {
    expect(
      backupAreasToSend(["miniboot_flash", "miniboot_emmc", "miniboot_ufs", "ufs", "miniboot_nvme"]),
    ).toEqual(["miniboot_flash", "ufs"]);
  });
});
