// The burn page's layout in a small window (800 x 600) with eight serial boards and the
// advanced panel open, in both languages: the bottom bar covers no field, and popups stay
// with their fields while the form scrolls.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { By } = require('selenium-webdriver');
const { startApp, waitFor, sleep } = require('../lib/harness');
const { burnPageReady, navigate, click } = require('./partitions-ui');
const { chooseLanguage, eightSerialBoards } = require('./firstrun-common');

/** Scrolls the form to its end and measures where its last field and the bottom bar are. */
const MEASURE_END = `
  const done = arguments[arguments.length - 1];
  const area = document.querySelector('.burn-form');
  area.scrollTop = area.scrollHeight;
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const fields = [...area.querySelectorAll('input, .ant-select, .ant-checkbox-wrapper, button')]
      .filter((e) => e.getClientRects().length > 0);
    const rect = (e) => e.getBoundingClientRect();
    const content = document.querySelector('.main-content');
    done({
      scrolls: area.scrollHeight > area.clientHeight + 50,
      area: rect(area).toJSON(),
      bar: rect(document.querySelector('.burn-bottom-bar')).toJSON(),
      panels: rect(area.querySelector('.burn-panels')).toJSON(),
      last: rect(fields[fields.length - 1]).toJSON(),
      lastText: fields[fields.length - 1].closest('label, .ant-form-item')?.textContent ?? '',
      viewport: window.innerHeight,
      pageOverflow: content.scrollHeight - content.clientHeight,
    });
  }));`;

/**
 * Where an open popup stands against its field: 'hidden' (also while it fades out), or the
 * distance from the field's nearer edge to the popup (below or above it).
 */
const POPUP_GAP = `
  const [field, selector] = arguments;
  const popup = [...document.querySelectorAll(selector)].find((p) => p.getClientRects().length > 0 &&
    getComputedStyle(p).visibility !== 'hidden' && !/-hidden|-leave/.test(p.className));
  if (!popup) return 'hidden';
  const f = field.getBoundingClientRect(), p = popup.getBoundingClientRect();
  return Math.round(p.top >= f.bottom - 1 ? p.top - f.bottom : f.top - p.bottom);`;

async function popupGap(app, field, selector) {
  return app.driver.executeScript(POPUP_GAP, field, selector);
}

async function scrollForm(app, by) {
  await app.driver.executeScript("document.querySelector('.burn-form').scrollTop += arguments[0];", by);
  await sleep(400); // a popup that follows its field moves at once; one that closes fades out
}

/** Opens a popup with `open`, scrolls the form, and checks that the popup kept to its field. */
async function assertPopupFollows(app, what, field, selector, open) {
  await app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center' });", field);
  await open();
  // A popup is placed after it appears: wait until two looks a moment apart agree.
  let last = null;
  const before = await waitFor(async () => {
    const gap = await popupGap(app, field, selector);
    const settled = gap !== 'hidden' && gap === last;
    last = gap;
    await sleep(150);
    return settled ? gap : null;
  }, 5000, `the popup of ${what}`);
  assert.ok(before >= -2 && before <= 12, `${what}: the popup opens next to its field (gap ${before})`);
  for (const by of [60, -120]) {
    await scrollForm(app, by);
    const after = await popupGap(app, field, selector);
    assert.ok(after === 'hidden' || Math.abs(after - before) <= 1,
      `${what}: after scrolling by ${by} px the popup is ${after} px from its field (was ${before})`);
  }
  await app.driver.actions().sendKeys('\uE00C').perform(); // Escape
  await app.driver.actions().move({ x: 1, y: 1 }).perform();
  await sleep(300);
}

test('burn page at 800 x 600 with eight serial boards and the advanced panel open, in both languages', async () => {
  const app = await startApp();
  try {
    await app.switchToLabel('main', 30000);
    await app.driver.manage().window().setRect({ width: 800, height: 600 });
    await app.driver.executeScript("localStorage.setItem('burn_config_v1', arguments[0]);", JSON.stringify(eightSerialBoards()));
    // The burn page reads its settings when it is created: leave it and come back.
    await navigate(app, 'settings');
    await navigate(app, 'burn');
    await burnPageReady(app);
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid^="baudrate-"]'))).length === 8, 10000, 'eight boards');

    for (const locale of ['en', 'zh-CN']) {
      await chooseLanguage(app, locale);
      await waitFor(async () => (await app.driver.findElements(By.css('.burn-advanced'))).length > 0, 5000, 'the advanced panel');

      // The form scrolls in its own area, which ends above the bottom bar: scrolled to its end,
      // the last field and the panels' lower border are in view above the bar; nothing of the
      // form is drawn below the bar, and the page itself does not scroll.
      const m = await app.driver.executeAsyncScript(MEASURE_END);
      assert.ok(m.scrolls, `${locale}: the form is longer than the window (else nothing is tested)`);
      assert.ok(m.area.bottom <= m.bar.top + 0.5, `${locale}: the scrolling area ends above the bar (${m.area.bottom} > ${m.bar.top})`);
      assert.ok(m.last.bottom <= m.bar.top + 0.5 && m.last.top >= m.area.top,
        `${locale}: the last field (${m.lastText}) is in view above the bar: ${JSON.stringify(m.last)} vs bar top ${m.bar.top}`);
      assert.ok(m.panels.bottom <= m.bar.top + 0.5, `${locale}: the panels' border is above the bar`);
      assert.ok(m.bar.bottom <= m.viewport + 0.5, `${locale}: the bar is inside the window`);
      assert.ok(m.pageOverflow <= 0, `${locale}: the content area does not scroll behind the bar (${m.pageOverflow} px)`);

      // Popups keep to their fields while the form scrolls (or close).
      const product = await app.driver.findElement(By.css('[data-testid="product-select"]'));
      await assertPopupFollows(app, `${locale} product select`, product, '.ant-select-dropdown', () =>
        click(app, product.findElement(By.css('.ant-select-selector'))));
      const baudrate = await app.driver.findElement(By.css('[data-testid="baudrate-8"]'));
      await assertPopupFollows(app, `${locale} baud rate of board 8`, baudrate, '.ant-select-dropdown', () =>
        click(app, baudrate.findElement(By.css('.ant-select-selector'))));
      // The image field's help: one line, so the tooltip fits beside its icon in a small window.
      const help = await app.driver.findElement(By.css('.burn-form .ant-form-item:has([data-testid="image-input"]) [data-testid="help-icon"]'));
      await assertPopupFollows(app, `${locale} help tooltip`, help, '.ant-tooltip', () =>
        app.driver.actions().move({ origin: help }).perform());
    }
  } finally {
    await app.stop();
  }
});
