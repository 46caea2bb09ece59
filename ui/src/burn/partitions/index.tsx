// Partition and area selection plugged into the burn page (see ../extension.ts).

import { useEffect, useRef, useState } from "react";
import { joinPath } from "../../host";
import { logger } from "../../shell/logger";
import type { BurnExtension, BurnPageApi } from "../extension";
import { imageText } from "../imageField";
import type { BurnSettings } from "../settings";
import PartitionGroup from "./PartitionGroup";
import { type PartitionOption, loadStoragePartitions } from "./partitionOption";
import {
  GROUP_COLUMNS,
  IMAGE_PACKAGES_FOLDER,
  PACKAGED_IMAGE_PRODUCTS,
  diskOptions,
  groupItems,
  pruneAfterReload,
  pruneDiskList,
  sameList,
  supportedDisksOf,
  toggleInListOrder,
  toggleInTickOrder,
} from "./selection";

export type { PartitionOption } from "./partitionOption";
export { loadStoragePartitions } from "./partitionOption";

/** The directory asked for: TVLM300 and TVLM800 keep their images in "img_packages". */
async function partitionDirectory(text: string, productType: string): Promise<string> {
  if (!PACKAGED_IMAGE_PRODUCTS.includes(productType)) return text;
  return joinPath(text, IMAGE_PACKAGES_FOLDER);
}

/**
 * The partition list of the image text, reloaded at every change of the text.
 * Only an answer for the text that is still current when it arrives is applied, or
 * notified when it is a failure.
 */
function useSupportPartOptions(api: BurnPageApi): PartitionOption[] {
  const [options, setOptions] = useState<PartitionOption[]>([]);
  const text = imageText(api.settings.imgFiles);
  const currentText = useRef(text);
  const live = useRef(true);
  const apiRef = useRef(api);
  apiRef.current = api;

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    currentText.current = text;
    if (text === "") {
      setOptions([]);
      return;
    }
    const isCurrent = () => live.current && currentText.current === text;
    // The product of the moment of the change; a product change alone does not reload.
    const productType = apiRef.current.getSettings().productType;
    void (async () => {
      try {
        const dir = await partitionDirectory(text, productType);
        logger.debug("Loading partitions:", productType, text, dir);
        const list = await loadStoragePartitions(dir, isCurrent);
        if (!isCurrent()) return;
        if (!list || list.length === 0) {
          logger.warning("No valid partitions found");
          setOptions([]);
          return;
        }
        setOptions(list);
        const s = apiRef.current.getSettings();
        const pruned = pruneAfterReload(list, s.specifiedPartitionList, s.backupPartList);
        if (
          !sameList(pruned.specifiedPartitionList, s.specifiedPartitionList) ||
          !sameList(pruned.backupPartList, s.backupPartList)
        ) {
          apiRef.current.update(pruned);
        }
      } catch (e) {
        if (!isCurrent()) return;
        logger.error("Load partitions list failed:", e);
        setOptions([]);
      }
    })();
  }, [text]);

  return options;
}

export function usePartitionExtension(api: BurnPageApi): BurnExtension {
  const supportPartOptions = useSupportPartOptions(api);
  // A ref as well as state: the page's rules read it synchronously right after
  // the product entry was applied, before any re-render.
  const supportedDisks = useRef<PartitionOption[]>([]);
  const [, setSupportedDisksVersion] = useState(0);

  const s = api.settings;
  const disks = diskOptions(s.productType, s.storageType, supportedDisks.current);

  const onProductEntryApplied = (entry: Record<string, unknown>) => {
    supportedDisks.current = supportedDisksOf(entry);
    setSupportedDisksVersion((v) => v + 1);
  };

  // A storage or product change keeps only the areas the new list offers.
  const reviseSettings = (prev: BurnSettings, next: BurnSettings): Partial<BurnSettings> | void => {
    if (prev.storageType === next.storageType && prev.productType === next.productType) return;
    const offered = diskOptions(next.productType, next.storageType, supportedDisks.current);
    const kept = pruneDiskList(next.specifiedDiskList, offered);
    if (!sameList(kept, next.specifiedDiskList)) return { specifiedDiskList: kept };
  };

  const toggleDisk = (name: string, checked: boolean) => {
    const cur = api.getSettings();
    const list = diskOptions(cur.productType, cur.storageType, supportedDisks.current);
    const next = toggleInListOrder(list, cur.specifiedDiskList, name, checked);
    logger.info("Selected Disk:", next);
    api.update({ specifiedDiskList: next });
  };

  const togglePartition = (name: string, checked: boolean) => {
    const next = toggleInListOrder(
      supportPartOptions,
      api.getSettings().specifiedPartitionList,
      name,
      checked,
    );
    logger.info("Selected Partition:", next);
    api.update({ specifiedPartitionList: next });
  };

  const toggleBackupPartition = (name: string, checked: boolean) => {
    const next = toggleInTickOrder(api.getSettings().backupPartList, name, checked);
    logger.info("Backup Partition:", next);
    api.update({ backupPartList: next });
  };

  return {
    slots: {
      burnAreas: group("burnAreas", disks, s.specifiedDiskList, toggleDisk),
      backupAreas: group("backupAreas", disks, s.specifiedDiskList, toggleDisk),
      burnPartitions: group("burnPartitions", supportPartOptions, s.specifiedPartitionList, togglePartition),
      backupPartitions: group("backupPartitions", supportPartOptions, s.backupPartList, toggleBackupPartition),
    },
    onProductEntryApplied,
    reviseSettings,
  };
}

type GroupName = keyof typeof GROUP_COLUMNS;

// One checkbox group: its own item filter and columns, bound to one selection.
function group(
  name: GroupName,
  list: PartitionOption[],
  selected: string[],
  onToggle: (name: string, checked: boolean) => void,
) {
  return (
    <PartitionGroup
      testId={`group-${name}`}
      items={groupItems[name](list)}
      selected={selected}
      columns={GROUP_COLUMNS[name]}
      onToggle={onToggle}
    />
  );
}
