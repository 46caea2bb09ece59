// Steps shared by the layout, font and screenshot runs: the language switcher and a
// burn-settings record that fills the page (eight serial boards, the advanced panel open).
'use strict';
const { By } = require('selenium-webdriver');
const { waitFor } = require('../lib/harness');

const LANGUAGE_LABELS = { en: 'English', 'zh-CN': '简体中文' };
const BURN_NAVIGATION = { en: 'Burn', 'zh-CN': '烧  录' };

const switcherText = (app) =>
  app.driver.executeScript('return document.querySelector("[data-testid=language-switcher]")?.textContent ?? "";');

/** Switches the main window to `locale` ("en" or "zh-CN") through the sidebar's switcher. */
async function chooseLanguage(app, locale) {
  const label = LANGUAGE_LABELS[locale];
  // The switcher loads the stored language when it mounts; let that settle first.
  await waitFor(async () => (await app.driver.findElements(By.css('.main-nav .ant-menu-item'))).length > 0, 10000, 'the navigation');
  if (!(await switcherText(app)).includes(label)) {
    await app.driver.findElement(By.css('[data-testid=language-switcher]')).click();
    const item = await waitFor(
      () =>
        app.driver.executeScript(
          `return [...document.querySelectorAll('.ant-dropdown:not(.ant-dropdown-hidden) .ant-dropdown-menu-item')]
             .find((e) => e.textContent.includes(arguments[0])) || null;`,
          label,
        ),
      15000,
      `menu entry ${label}`,
    );
    await app.driver.executeScript('arguments[0].click();', item);
  }
  await waitFor(
    async () =>
      (await app.driver.executeScript('return document.querySelector(".main-nav .ant-menu-item")?.textContent;')) ===
      BURN_NAVIGATION[locale],
    15000,
    `the ${locale} texts`,
  );
  // The menu stays open after a choice made by a script's click: close it with its button, and
  // let it fade out before the next step measures or photographs the page.
  const menuOpen = async () =>
    (await app.driver.findElements(By.css('.ant-dropdown:not(.ant-dropdown-hidden):not([class*="-leave"])'))).length > 0;
  if (await menuOpen()) await app.driver.findElement(By.css('[data-testid=language-switcher]')).click();
  await waitFor(async () => !(await menuOpen()), 5000, 'the language menu to close');
}

/** A burn-settings record (local store burn_config_v1) with eight serial boards on a TVLM product. */
function eightSerialBoards() {
  return {
    activeConfigPanels: ['basic', 'advanced'],
    productType: 'TVLM300',
    linkType: 'serial',
    storageType: 'emmc',
    firmwareType: 'secure',
    dlMode: 'fastboot',
    imgFiles: [{ path: '/srv/images/tvlm300-v2.4' }],
    batchNum: 8,
    rebootAfterBurn: true,
    boardConfigs: Array.from({ length: 8 }, (_, i) => ({
      id: `board-${i + 1}`,
      status: 'idle',
      serial: { port: `/dev/ttyUSB${i}`, baudrate: 921600 },
      network: {
        net_host_ip: '192.168.1.100',
        net_board_ip: `192.168.1.${10 + i}`,
        net_mask: '255.255.255.0',
        net_gw: '192.168.1.1',
      },
    })),
  };
}

module.exports = { chooseLanguage, eightSerialBoards, LANGUAGE_LABELS };
