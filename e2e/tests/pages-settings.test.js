// The settings page's log level: the store, this window's logger and the tool's -V.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { startApp, removeProfile, waitFor } = require('../lib/harness');
const ui = require('./partitions-ui');

async function chooseFirstLevel(app) {
  const page = await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="settings-page"]')))[0], 10000, 'the settings page');
  await ui.click(app, await page.findElement(By.css('.ant-select-selector')));
  const options = await waitFor(async () => {
    const found = await app.driver.findElements(By.css('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option'));
    // The list fades in: wait until its choices can be clicked.
    return found.length > 0 && (await found[0].isDisplayed()) ? found : null;
  }, 5000, 'the level choices');
  const texts = [];
  for (const o of options) texts.push(await o.getAttribute('textContent'));
  // debug first, then info, in whichever language the window shows.
  assert.ok(['Debug,Info', '调试,信息'].includes(texts.join(',')), texts.join(','));
  await ui.click(app, options[0]);
}

test('choosing debug stores it and the next burn, and the next start, send -V debug', async () => {
  const first = await startApp({ env: { QUARN_SIM_STEP_MS: '5' }, keepProfile: true });
  const profile = first.profile;
  const images = path.join(first.stage, 'samples', 'images', 'k2');
  try {
    await ui.burnPageReady(first);
    await ui.pasteImageText(first, images);
    assert.equal(ui.flagValue(await ui.startAndReadArgv(first), '-V'), 'info');

    await ui.navigate(first, 'settings');
    await chooseFirstLevel(first);
    await waitFor(async () => (await first.driver.executeScript("return localStorage.getItem('logLevel');")) === 'debug', 5000, 'logLevel to be stored');

    await ui.navigate(first, 'burn');
    await ui.burnPageReady(first);
    assert.equal(ui.flagValue(await ui.startAndReadArgv(first), '-V'), 'debug');
  } finally {
    await first.stop();
  }

  const second = await startApp({ env: { QUARN_SIM_STEP_MS: '5' }, profile });
  try {
    await ui.burnPageReady(second);
    // The image text was stored with the settings of the first run.
    assert.equal(ui.flagValue(await ui.startAndReadArgv(second), '-V'), 'debug');
    await ui.navigate(second, 'settings');
    const shown = await waitFor(async () => {
      const items = await second.driver.findElements(By.css('[data-testid="settings-page"] .ant-select-selection-item'));
      return items.length > 0 ? items[0].getAttribute('textContent') : null;
    }, 10000, 'the chosen level');
    assert.ok(['Debug', '调试'].includes(shown), shown);
  } finally {
    await second.stop();
    removeProfile(profile);
  }
});
