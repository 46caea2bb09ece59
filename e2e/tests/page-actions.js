// What a user reads and types on the application's pages, for end-to-end tests (not a
// test file itself). Every helper takes the app; navigation is in partitions-ui.js.
'use strict';
const assert = require('node:assert/strict');
const { By, Key } = require('selenium-webdriver');
const { waitFor } = require('../lib/harness');

async function bodyText(app) {
  return app.driver.executeScript('return document.body.innerText;');
}

async function waitText(app, text, ms = 15000) {
  try {
    await waitFor(async () => (await bodyText(app)).includes(text), ms, `the text ${JSON.stringify(text)}`);
  } catch (e) {
    throw new Error(`${e.message}; the page shows:\n${await bodyText(app).catch(() => '?')}`);
  }
}

function byTestId(app, id) {
  return app.driver.findElement(By.css(`[data-testid="${id}"]`));
}

/** An element's text content, or null when there is none (getText may miss text inside flex layouts). */
async function textOf(app, id) {
  return app.driver.executeScript(
    'const e = document.querySelector(\'[data-testid="\' + arguments[0] + \'"]\'); return e ? e.textContent : null;',
    id,
  );
}

/** Replaces the text of an input as a user would: select all, type. */
async function typeInto(app, id, text) {
  // Send Keys focuses the field itself; a click could land on a notification above it.
  const input = await byTestId(app, id);
  await input.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  if (text !== '') await input.sendKeys(text);
}

// Select helpers. The dropdown is found through the listbox id its input names, and
// open/closed is read from aria-expanded: under Xvfb the dropdown's CSS motion may not
// finish, so class names do not tell whether it is shown.
const SELECT_STATE = `
  const root = document.querySelector('[data-testid="' + arguments[0] + '"]');
  const input = root && root.querySelector('input[role="combobox"]');
  if (!input) return null;
  const list = document.getElementById(input.getAttribute('aria-controls'));
  const dropdown = list && list.closest('.ant-select-dropdown');
  const active = document.getElementById(input.getAttribute('aria-activedescendant') || '');
  return {
    open: input.getAttribute('aria-expanded') === 'true',
    labels: dropdown ? [...dropdown.querySelectorAll('.ant-select-item-option')].map((o) => o.getAttribute('title')) : [],
    active: active ? active.getAttribute('aria-label') : null,
  };`;

async function selectState(app, id) {
  return app.driver.executeScript(SELECT_STATE, id);
}

async function setOpen(app, id, open) {
  if ((await selectState(app, id)).open !== open) {
    await app.driver.findElement(By.css(`[data-testid="${id}"] .ant-select-selector`)).click();
  }
  return waitFor(async () => {
    const state = await selectState(app, id);
    return state.open === open && (!open || state.labels.length > 0) ? state : null;
  }, 5000, `${id} to ${open ? 'open' : 'close'}`);
}

/** The option labels a select offers, in order. */
async function optionLabels(app, id) {
  const { labels } = await setOpen(app, id, true);
  await setOpen(app, id, false);
  return labels;
}

/** The label a select shows (WebDriver's getText misses it inside the form layout). */
async function selectedLabel(app, id) {
  return app.driver.executeScript(
    `const item = document.querySelector('[data-testid="' + arguments[0] + '"] .ant-select-selection-item');
     return item ? item.getAttribute('title') : null;`,
    id,
  );
}

/** Chooses by keyboard, as a user can: arrows to the option, then Enter. */
async function choose(app, id, label) {
  const { labels } = await setOpen(app, id, true);
  assert.ok(labels.includes(label), `${id} offers ${JSON.stringify(labels)}, not ${label}`);
  const input = await app.driver.findElement(By.css(`[data-testid="${id}"] input[role="combobox"]`));
  for (let i = 0; i <= labels.length && (await selectState(app, id)).active !== label; i++) {
    await input.sendKeys(Key.ARROW_DOWN);
  }
  await input.sendKeys(Key.ENTER);
  await waitFor(async () => (await selectedLabel(app, id)) === label, 5000, `${label} chosen in ${id}`);
}

/** Types a port and leaves the field, so no suggestion list stays over the page. */
async function typePort(app, board, port) {
  await typeInto(app, `serial-port-${board}`, port);
  await (await byTestId(app, `serial-port-${board}`)).sendKeys(Key.TAB);
}

/** Sets the number of boards on the burn page and waits for the last board's fields. */
async function setBoardCount(app, n) {
  await typeInto(app, 'batch-input', String(n));
  await waitFor(async () => (await app.driver.findElements(By.css(`[data-testid="board-${n}"]`))).length === 1, 5000, `board ${n}`);
}

module.exports = {
  bodyText,
  waitText,
  byTestId,
  textOf,
  typeInto,
  optionLabels,
  selectedLabel,
  choose,
  typePort,
  setBoardCount,
};
