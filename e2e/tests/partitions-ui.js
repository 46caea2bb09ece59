// Small steps on the main window's burn and settings pages, shared by the partition and
// pages suites. Elements are found by their test ids and by partition names, never by
// catalogue texts, so the steps work in either interface language.
'use strict';
const { By } = require('selenium-webdriver');
const { waitFor } = require('../lib/harness');
const { openProgress } = require('./progress-common');

const css = (selector) => By.css(selector);

/** Clicks like a user who first scrolled the element to the middle of the small window. */
async function click(app, element) {
  await app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", element);
  await element.click();
}

/** Waits for the burn page to have loaded its configuration (the product list is filled). */
async function burnPageReady(app) {
  // A loaded machine (parallel builds) may take a while to show the first page.
  await app.switchToLabel('main', 30000);
  await waitFor(async () => (await app.driver.findElements(css('[data-testid="start-button"]'))).length > 0, 15000, 'the burn page');
}

/** Opens the "advanced" panel unless it is open. */
async function openAdvanced(app) {
  const headers = await app.driver.findElements(css('.burn-panels > .ant-collapse-item'));
  const advanced = headers[1];
  const cls = await advanced.getAttribute('class');
  if (!cls.includes('ant-collapse-item-active')) {
    await click(app, await advanced.findElement(css('.ant-collapse-header')));
  }
  await waitFor(async () => (await app.driver.findElements(css('.burn-advanced'))).length > 0, 5000, 'the advanced panel');
}

/** Picks the option of an antd select (by test id) whose label is `label`. */
async function choose(app, testId, label) {
  const select = await app.driver.findElement(css(`[data-testid="${testId}"]`));
  await click(app, await select.findElement(css('.ant-select-selector')));
  const option = await waitFor(async () => {
    for (const o of await app.driver.findElements(css('.ant-select-dropdown:not(.ant-select-dropdown-hidden) .ant-select-item-option'))) {
      // textContent: a list still fading in reports no visible text.
      if ((await o.getAttribute('textContent')) === label && (await o.isDisplayed())) return o;
    }
    return null;
  }, 5000, `option ${label} of ${testId}`);
  await click(app, option);
  await waitFor(async () => (await select.findElement(css('.ant-select-selection-item')).getAttribute('textContent')) === label, 5000, `${testId} showing ${label}`);
}

/** Ticks or unticks an advanced option (burnSpecifiedDisk, partBackup, ...). */
async function toggleOption(app, key) {
  const box = await app.driver.findElement(css(`[data-testid="option-${key}"]`));
  await click(app, await box.findElement(By.xpath('ancestor::label[1]')));
}

/** Names a partition group offers, in screen order; [] while it is not drawn. */
async function offered(app, group) {
  const labels = await app.driver.findElements(css(`[data-testid="group-${group}"] label`));
  const names = [];
  for (const l of labels) names.push(await l.getText());
  return names;
}

async function waitOffered(app, group, expected, ms = 10000) {
  let last;
  await waitFor(async () => {
    last = await offered(app, group);
    return JSON.stringify(last) === JSON.stringify(expected);
  }, ms, `${group} to offer ${JSON.stringify(expected)}`).catch((e) => {
    throw new Error(`${e.message}; it offers ${JSON.stringify(last)}`);
  });
}

/** Ticks (or unticks) the checkbox of `name` in a group and waits for it to show the change. */
async function tick(app, group, name) {
  for (const l of await app.driver.findElements(css(`[data-testid="group-${group}"] label`))) {
    if ((await l.getText()) === name) {
      const input = await l.findElement(css('input[type="checkbox"]'));
      const was = await input.isSelected();
      await click(app, l);
      await waitFor(async () => (await input.isSelected()) !== was, 5000, `${name} of ${group} to be ${was ? 'unticked' : 'ticked'}`);
      return;
    }
  }
  throw new Error(`${group} offers no ${name}`);
}

/** Types the image text key by key, as a user would. */
async function typeImageText(app, text) {
  const input = await app.driver.findElement(css('[data-testid="image-input"]'));
  await input.clear();
  await input.sendKeys(text);
}

/** Replaces an input's text in one change, as pasting does. */
async function pasteInto(app, selector, text) {
  await app.driver.executeScript(
    `const input = document.querySelector(arguments[0]);
     const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
     set.call(input, arguments[1]);
     input.dispatchEvent(new Event('input', { bubbles: true }));`,
    selector,
    text,
  );
}

async function pasteImageText(app, text) {
  await pasteInto(app, '[data-testid="image-input"]', text);
}

/** The stored burn settings record. */
async function storedSettings(app) {
  return JSON.parse(await app.driver.executeScript("return localStorage.getItem('burn_config_v1') || 'null';"));
}

/**
 * Presses "Start Burn" and answers the tool's argument list as the simulator's first line
 * ("[INFO] argv: [...]") shows it in the progress window's log. Leaves the main window current.
 */
async function startAndReadArgv(app) {
  const start = await app.driver.findElement(css('[data-testid="start-button"]'));
  await waitFor(() => start.isEnabled(), 20000, 'Start Burn to be enabled');
  if (!(await app.host('window.exists', { label: 'burn_logs' }))) {
    // Under load a new progress window can take longer than the burn page waits for it
    // (5 s), and the simulator's first lines would pass before it listens: open it first,
    // so the start refreshes a window that already listens.
    await openProgress(app, 1, 'en');
    await app.switchToLabel('main');
  } else {
    // An earlier run's lines stay in the log: empty it and the search first.
    await app.switchToLabel('burn_logs');
    await pasteInto(app, '[data-testid="log-search"]', '');
    await click(app, await app.driver.findElement(css('[data-testid="clear-logs"]')));
    await waitFor(async () => (await app.driver.findElements(css('.logs-entry'))).length === 0, 5000, 'an empty log');
    await app.switchToLabel('main');
  }
  await click(app, await app.driver.findElement(css('[data-testid="start-button"]')));
  await app.switchToLabel('burn_logs', 15000);
  await waitFor(async () => (await app.driver.findElements(css('[data-testid="log-search"]'))).length > 0, 10000, 'the log search');
  await pasteInto(app, '[data-testid="log-search"]', 'argv: [');
  const text = await waitFor(async () => {
    for (const e of await app.driver.findElements(css('.logs-entry'))) {
      const t = await e.getText();
      if (t.includes('[INFO] argv: [')) return t;
    }
    return null;
  }, 20000, "the simulator's argv line");
  await app.switchToLabel('main');
  return JSON.parse(text.slice(text.indexOf('argv: ') + 'argv: '.length));
}

/** The value following `flag` in an argument list, or undefined. */
function flagValue(argv, flag) {
  const i = argv.indexOf(flag);
  return i < 0 ? undefined : argv[i + 1];
}

/** Selects a navigation item of the sidebar by its key (burn, settings, drivers). */
async function navigate(app, key) {
  const item = await waitFor(async () => (await app.driver.findElements(css(`.main-nav li[data-menu-id$="-${key}"]`)))[0], 5000, `navigation item ${key}`);
  await click(app, item);
}

module.exports = {
  click,
  burnPageReady,
  openAdvanced,
  choose,
  toggleOption,
  offered,
  waitOffered,
  tick,
  typeImageText,
  pasteImageText,
  storedSettings,
  startAndReadArgv,
  flagValue,
  navigate,
};
