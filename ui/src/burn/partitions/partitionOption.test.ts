import { Commands } from "../../host/commands";
import { configure, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeHost } from "../../host/fakeHost";
import logger from "../../shell/logger";
import { loadStoragePartitions, parsePartitionAnswer, parsePartitionLine } from "./partitionOption";

// A busy machine renders antd slowly; wait longer than the default second.
configure({ asyncUtilTimeout: 5000 });

describe("parsePartitionLine", () => {
  it.each([
    {
      line: "boot - base_name: boot - exists: true - fs_type: ext4",
      item: { partitionName: "boot", baseName: "boot", imageExists: true, fsType: "ext4" },
    },
    {
      line: "boot - base_name: boot - exists: True - fs_type: ext4",
      item: { partitionName: "boot", baseName: "boot", imageExists: false, fsType: "ext4" },
    },
    {
      line: "system - base_name: system - exists: false - fs_type: null",
      item: { partitionName: "system", baseName: "system", imageExists: false, fsType: "null" },
    },
    {
      line: "  app - base_name:  app_a  - exists:  true  - fs_type: ",
      item: { partitionName: "app", baseName: "app_a", imageExists: true, fsType: "" },
    },
    {
      // Only the first label is removed; the text after it stays.
      line: "x - base_name: base_name: y - exists: true - fs_type: fs_type: z",
      item: { partitionName: "x", baseName: "base_name: y", imageExists: true, fsType: "fs_type: z" },
    },
  ])("$line", ({ line, item }) => {
    expect(parsePartitionLine(line)).toEqual(item);
  });

  it.each([
    "rootfs - a - base_name: rootfs - exists: true - fs_type: ext4",
    "boot - base_name: boot - exists: true",
    "boot-base_name: boot-exists: true-fs_type: ext4",
    "",
  ])("rejects %j with the whole line", (line) => {
    expect(() => parsePartitionLine(line)).toThrow(new Error(`Invalid partition format: ${line}`));
  });
});

describe("parsePartitionAnswer", () => {
  it.each([null, undefined, "boot - base_name: boot - exists: true - fs_type: ext4", { a: 1 }, 3])(
    "rejects %j as invalid data",
    (answer) => {
      expect(() => parsePartitionAnswer(answer)).toThrow(new Error("Invalid partition data"));
    },
  );

  it("keeps the answer's order and duplicates; one bad line fails all", () => {
    const good = [
      "boot - base_name: boot - exists: true - fs_type: null",
      "app - base_name: app - exists: false - fs_type: ext4",
      "boot - base_name: boot - exists: false - fs_type: null",
    ];
    expect(parsePartitionAnswer(good).map((o) => [o.partitionName, o.imageExists])).toEqual([
      ["boot", true],
      ["app", false],
      ["boot", false],
    ]);
    expect(() => parsePartitionAnswer([...good, 7])).toThrow("Invalid partition format: 7");
    expect(parsePartitionAnswer([])).toEqual([]);
  });
});

describe("loadStoragePartitions", () => {
  let warnings: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    warnings = vi.spyOn(logger, "warning").mockImplementation(() => {});
  });
  afterEach(() => warnings.mockRestore());

  it("asks the backend with dirPath and answers the parsed list", async () => {
    fakeHost.answer(Commands.getStoragePartitions, () => ["boot - base_name: boot - exists: true - fs_type: null"]);
    await expect(loadStoragePartitions("/img/k2")).resolves.toEqual([
      { partitionName: "boot", baseName: "boot", imageExists: true, fsType: "null" },
    ]);
    expect(fakeHost.invokedWith(Commands.getStoragePartitions)).toEqual([{ dirPath: "/img/k2" }]);
    expect(document.querySelector(".ant-notification-notice")).toBeNull();
  });

  it.each([
    {
      what: "an error answer",
      answer: async () => {
        throw new Error("Error: No gpt.json file found under directory: /img");
      },
      shown: "Load partitions failed: Error: No gpt.json file found under directory: /img",
    },
    {
      what: "an answer that is no list",
      answer: async () => ({ boot: true }),
      shown: "Load partitions failed: Invalid partition data",
    },
    {
      what: "a bad line",
      answer: async () => ["a - b - c"],
      shown: "Load partitions failed: Invalid partition format: a - b - c",
    },
  ])("$what: null and one warning notification", async ({ answer, shown }) => {
    fakeHost.answer(Commands.getStoragePartitions, answer);
    await expect(loadStoragePartitions("/img")).resolves.toBeNull();
    expect(warnings).toHaveBeenCalledWith("Failed to load partitions:", expect.any(Error));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(document.querySelector(".ant-notification-notice-warning")).not.toBeNull();
  });

  it("a second failure replaces the first notification", async () => {
    const failures = ["first", "second"];
    fakeHost.answer(Commands.getStoragePartitions, () => {
      throw new Error(failures.shift());
    });
    await loadStoragePartitions("/i");
    await screen.findByText("Load partitions failed: first");
    await loadStoragePartitions("/im");
    await screen.findByText("Load partitions failed: second");
    await vi.waitFor(() => expect(screen.queryByText("Load partitions failed: first")).toBeNull());
  });
});
