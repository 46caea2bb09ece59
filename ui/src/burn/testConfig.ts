// A small combined configuration for the burn page's tests.

import { splitAppConfigs } from "./options";
import { type BurnModel, type RuleEnv, applyConfig, emptyLists } from "./rules";
import { type BurnSettings, createDefaultSettings } from "./settings";

export const TEST_CONFIG_DOC = {
  config_version: "1.0",
  product_configs: {
    K2: {
      name: "K2",
      support_link_type: ["usb", "serial", "ethernet", "serial_usb"],
      support_storage_type: ["emmc"],
      support_firmware_type: ["secure"],
      usb3_enable: false,
    },
    TVLK2: {
      name: "TVLK2",
      support_link_type: ["usb", "serial", "dfu_only"],
      support_storage_type: ["emmc", "nand"],
      support_firmware_type: ["secure", "no-secure"],
      support_disks: ["miniboot_flash", "emmc"],
    },
    TVLM300: {
      name: "TVLM300",
      support_link_type: ["usb", "serial_usb"],
      support_storage_type: ["emmc", "ufs"],
      support_firmware_type: ["secure"],
      usb3_enable: true,
    },
    BARE: { name: "BARE", support_link_type: "usb", support_storage_type: [null, "", 7] },
  },
  burn_flow_config: {
    usb: { fastboot: {}, dfu_fastboot: {} },
    serial: { xmodem_xmodem: {} },
    serial_usb: { xmodem_fastboot: {}, fastboot: {} },
    ethernet: { fastboot: {} },
    dfu_only: { dfu_fastboot: {}, dfu_xmodem: {} },
  },
};

export const TEST_CONFIGS = splitAppConfigs(TEST_CONFIG_DOC);

export function testEnv(overrides: Partial<RuleEnv> = {}): RuleEnv {
  return {
    log: { info: () => {} },
    getProduct: (key) =>
      Object.prototype.hasOwnProperty.call(TEST_CONFIGS.products, key)
        ? TEST_CONFIGS.products[key]
        : undefined,
    ...overrides,
  };
}

/** The page's state right after the configuration arrived over `settings`. */
export function loadedModel(
  settings: Partial<BurnSettings> = {},
  env: RuleEnv = testEnv(),
): BurnModel {
  return applyConfig(
    { settings: { ...createDefaultSettings(), ...settings }, lists: emptyLists() },
    TEST_CONFIGS,
    env,
  );
}
