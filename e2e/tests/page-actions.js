// What a user reads and types on the application's pages, for end-to-end tests (not a
// test file itself). Every helper takes the app; selects and navigation are in
// partitions-ui.js.
'use strict';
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

module.exports = { bodyText, waitText, byTestId, textOf, typeInto, typePort, setBoardCount };
