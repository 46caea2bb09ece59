// Shared steps of the progress window's end-to-end tests (not a test file itself).
'use strict';
const { waitFor } = require('../lib/harness');

const TITLE = 'Burning Progress';

/**
 * Opens the progress window from the main window as the burn page does, and waits for
 * its readiness event in the main window. Leaves the driver on the progress window.
 */
async function openProgress(app, batch, locale = 'en') {
  await app.switchToLabel('main');
  await app.recordEvents('log-window-ready', 'burn_logs');
  const readyCount = async () =>
    (await app.recordedEvents()).filter((e) => e.name === 'log-window-ready').length;
  const before = await readyCount();
  await app.host('window.create', {
    label: 'burn_logs',
    url: `/log-window?batch_num=${batch}&locale=${locale}`,
    title: TITLE,
    width: 800,
    height: 600,
  });
  await waitFor(
    async () => (await readyCount()) > before,
    30000,
    'log-window-ready in the main window',
  );
  await app.switchToLabel('burn_logs');
}

/** What the board rows show. */
async function boards(app) {
  return app.driver.executeScript(`
    return [...document.querySelectorAll('.logs-board')].map((row) => ({
      name: row.querySelector('.logs-board-name').textContent,
      bar: row.querySelector('.ant-progress-text').textContent,
      status: row.querySelector('.logs-badge').textContent,
      state: row.getAttribute('data-status'),
    }));`);
}

/** The drawn log rows: [message, type]. */
async function shownEntries(app) {
  return app.driver.executeScript(`
    return [...document.querySelectorAll('.logs-entry')].map((e) => [e.textContent, e.getAttribute('data-type')]);`);
}

async function counts(app) {
  return app.driver.executeScript(`
    const page = document.querySelector('.logs-page');
    const area = document.querySelector('.logs-area');
    return page && area ? { total: Number(area.dataset.total), shown: Number(area.dataset.shown) } : null;`);
}

/** Sends burn_logs lines through the window host, from the current window to every listener. */
async function emitLines(app, lines) {
  for (const line of lines) await app.host('event.emit', { event: 'burn_logs', payload: line });
}

module.exports = { TITLE, openProgress, boards, shownEntries, counts, emitLines };
