import { describe, expect, it } from "vitest";
import {
  dlModeOptionsFor,
  dlModeTable,
  formatOptionLabel,
  productKeyList,
  productOptions,
  splitAppConfigs,
} from "./options";
import { TEST_CONFIG_DOC } from "./testConfig";

describe("formatOptionLabel", () => {
  it.each([
    ["usb", "USB"],
    ["serial_usb", "Serial+USB"],
    ["dfu_fastboot", "DFU+Fastboot"],
    ["xmodem_xmodem", "Xmodem+Xmodem"],
    ["emmc", "Emmc"],
    ["USB", "USB"],
    ["uSb_DfU", "USB+DFU"],
    ["usb3", "Usb3"],
    ["usbx_dfux", "Usbx+Dfux"],
    ["no-secure", "No-Secure"],
    ["eMMC", "EMMC"],
    ["a__b", "A++B"],
    ["", ""],
  ])("%j -> %j", (key, label) => {
    expect(formatOptionLabel(key)).toBe(label);
  });
});

describe("configuration lists", () => {
  it("splits the document into products, burn flows and the common members", () => {
    const c = splitAppConfigs(TEST_CONFIG_DOC);
    expect(Object.keys(c.products)).toEqual(["K2", "TVLK2", "TVLM300", "BARE"]);
    expect(Object.keys(c.burnFlow)).toEqual(["usb", "serial", "serial_usb", "ethernet", "dfu_only"]);
    expect(c.common).toEqual({ config_version: "1.0" });
  });

  it.each([null, [], "text", { other: 1 }])("a document %j without the members gives empty parts", (doc) => {
    const c = splitAppConfigs(doc);
    expect(c.products).toEqual({});
    expect(c.burnFlow).toEqual({});
  });

  it("labels products with their upper-case key, in configuration order", () => {
    expect(productOptions({ k2: {}, Tvlm300: {} })).toEqual([
      { value: "k2", label: "K2" },
      { value: "Tvlm300", label: "TVLM300" },
    ]);
  });

  it.each<[unknown, string[]]>([
    [["usb", "serial"], ["usb", "serial"]],
    ["usb", []],
    [undefined, []],
    [[null, "", "emmc", 7, false], ["emmc", "7", "false"]],
  ])("product list member %j -> %j", (value, expected) => {
    expect(productKeyList({ support_link_type: value }, "support_link_type")).toEqual(expected);
  });

  it("collects every download mode once in first-seen order", () => {
    const t = dlModeTable(splitAppConfigs(TEST_CONFIG_DOC).burnFlow);
    expect(t.allDlModeOptions.map((o) => o.value)).toEqual([
      "fastboot",
      "dfu_fastboot",
      "xmodem_xmodem",
      "xmodem_fastboot",
      "dfu_xmodem",
    ]);
    expect(t.allDlModeOptions[1].label).toBe("DFU+Fastboot");
    expect(t.linkDlModes.serial_usb).toEqual(["xmodem_fastboot", "fastboot"]);
  });

  it.each<[string, string, string[]]>([
    // Order follows the full list, not the link type's own order.
    ["serial_usb", "K2", ["fastboot", "xmodem_fastboot"]],
    ["usb", "K2", ["fastboot", "dfu_fastboot"]],
    ["usb", "TVLK2", ["fastboot"]],
    ["dfu_only", "TVLK2", []],
    ["dfu_only", "tvlk2", ["dfu_fastboot", "dfu_xmodem"]],
    ["unknown", "K2", []],
    ["constructor", "K2", []],
  ])("modes for link %s on %s", (link, product, expected) => {
    const t = dlModeTable(splitAppConfigs(TEST_CONFIG_DOC).burnFlow);
    expect(dlModeOptionsFor(t, link, product).map((o) => o.value)).toEqual(expected);
  });
});
