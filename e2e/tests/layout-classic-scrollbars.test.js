// Every page at the windows' own sizes with classic scrollbars (as Windows draws them:
// they take room beside the content), in both languages: nothing sticks out of the window,
// of a card or of a box that clips or scrolls it, and nothing scrolls sideways. The pages
// hold what makes them widest: a failed board's record and a run with its retry in the History page's tables, eight
// serial boards and the advanced panel on the burn page, the summary in the progress window.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { By, Key } = require('selenium-webdriver');
const { startApp, waitFor, sleep } = require('../lib/harness');
const ui = require('./partitions-ui');
const { startRun, waitSummary, reports, readReport } = require('./glance-steps');
const { chooseLanguage, eightSerialBoards } = require('./firstrun-common');
const { emitLines } = require('./progress-common');

const LOCALES = ['en', 'zh-CN'];
let app;

before(async () => {
  app = await startApp({
    classicScrollbars: true,
    env: { QUARN_SIM_STEP_MS: '5', QUARN_SIM_FAIL_ONCE: '2', QUARN_STATION: 'assembly-line-3-station-12' },
  });
  await ui.burnPageReady(app);
  await app.driver.manage().window().setRect({ width: 800, height: 600 });
});

after(async () => {
  if (app) await app.stop();
});

/** How much room a scrollbar takes beside the content of a box that scrolls. */
const SCROLLBAR_ROOM = `
  const probe = document.createElement('div');
  probe.style.cssText = 'position: absolute; top: 0; left: 0; width: 100px; height: 100px; overflow: scroll';
  document.body.appendChild(probe);
  const room = probe.offsetWidth - probe.clientWidth;
  probe.remove();
  return room;`;

/**
 * What overflows sideways on the page: elements outside the window, a card, or a box that
 * clips or scrolls them, and boxes that scroll sideways. A text cut on purpose (an
 * ellipsis) and what it holds are left alone, and so are fields, which scroll their own text,
 * and what a box folded to nothing holds (antd's number handlers until hovered).
 */
const OVERFLOWS = `
  const describe = (e) => e.tagName.toLowerCase() +
    (e.dataset.testid ? '[' + e.dataset.testid + ']' : '') +
    [...e.classList].slice(0, 2).map((c) => '.' + c).join('') +
    ' "' + (e.textContent || '').trim().slice(0, 30) + '"';
  const width = document.documentElement.clientWidth;
  const found = [];
  for (const e of document.querySelectorAll('body *')) {
    if (e.getClientRects().length === 0 || e.closest('input, textarea')) continue;
    const style = getComputedStyle(e);
    if (style.visibility === 'hidden' || style.display === 'contents') continue;
    const r = e.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) continue;
    let cut = false;
    for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
      const s = getComputedStyle(a);
      if (s.textOverflow === 'ellipsis' || (s.overflowX !== 'visible' && (a.clientWidth < 1 || a.clientHeight < 1))) { cut = true; break; }
    }
    if (cut) continue;
    if (r.left < -0.5 || r.right > width + 0.5) found.push('outside the window: ' + describe(e) + ' ' + Math.round(r.left) + '..' + Math.round(r.right));
    for (let a = e.parentElement; a && a !== document.body; a = a.parentElement) {
      const s = getComputedStyle(a);
      const bounds = s.overflowX !== 'visible' || a.classList.contains('ant-card');
      if (!bounds) continue;
      const box = a.getBoundingClientRect();
      const left = box.left + a.clientLeft;
      const right = left + a.clientWidth;
      if (r.left < left - 0.5 || r.right > right + 0.5) {
        found.push('outside ' + describe(a) + ': ' + describe(e) + ' ' + Math.round(r.left) + '..' + Math.round(r.right) + ' in ' + Math.round(left) + '..' + Math.round(right));
        break;
      }
    }
    if (style.overflowX !== 'visible' && style.textOverflow !== 'ellipsis' && e.clientWidth > 0 && e.scrollWidth > e.clientWidth + 1) {
      found.push('scrolls sideways: ' + describe(e) + ' ' + e.scrollWidth + ' > ' + e.clientWidth);
    }
  }
  return [...new Set(found)];`;

/** Lets layout and animations settle, then asserts that nothing overflows. */
async function assertFits(what) {
  await sleep(500);
  const found = await app.driver.executeScript(OVERFLOWS);
  assert.deepEqual(found, [], `${what}: ${found.length} overflows`);
}

/** The vertical scrollbar of a page's scrolling box, when the page is longer than it. */
async function scrollsDown(selector) {
  return app.driver.executeScript(
    'const e = document.querySelector(arguments[0]); return e.scrollHeight > e.clientHeight && e.offsetWidth - e.clientWidth;',
    selector,
  );
}

test('the window draws classic scrollbars, which take room beside the content', async () => {
  await app.switchToLabel('main');
  const room = await app.driver.executeScript(SCROLLBAR_ROOM);
  assert.ok(room >= 10, `a scrollbar takes ${room} px`);
});

let failedUid;

test('a run with a failure and its retry: the progress window fits in both languages', async () => {
  await startRun(app, { count: 3 });
  await waitSummary(app, /^Finished: 2 succeeded, 1 failed/);
  failedUid = (await waitFor(() => reports(app).length === 1 && readReport(reports(app)[0])[1], 10000, 'the burn report')).uid;
  await (await app.driver.findElement(By.css('[data-testid="retry-failed"]'))).click();
  await waitSummary(app, /^Finished: 3 succeeded, 0 failed/);
  const frame = app.windows().find((w) => w.title === 'Burning Progress');
  assert.deepEqual([frame.width, frame.height], [800, 600]);
  assert.ok(await scrollsDown('.logs-area'), 'the log is longer than its area and shows its scrollbar');
  await assertFits('progress window, en');

  await app.switchToLabel('main');
  await app.host('event.emit', { event: 'refresh-status', payload: { batchNum: '8', locale: 'zh-CN' }, target: 'burn_logs' });
  await app.switchToLabel('burn_logs');
  await waitFor(async () => (await app.driver.findElements(By.css('.logs-board'))).length === 8, 5000, 'eight boards');
  await app.switchToLabel('main');
  await emitLines(app, [
    ...Array.from({ length: 8 }, (_, i) => `Board ${i + 1} burn progress ${10 * (i + 1)}%\n`),
    ...Array.from({ length: 40 }, (_, i) => `[INFO] ${'long-unbroken-path-segment/'.repeat(8)}line-${i}\n`),
  ]);
  await app.switchToLabel('burn_logs');
  await waitFor(() => app.driver.executeScript("return Number(document.querySelector('.logs-area').dataset.total) >= 48;"), 5000, 'the lines');
  await assertFits('progress window, zh-CN, eight boards');
});

test('every page of the main window fits at 800 x 600 in both languages', async () => {
  await app.switchToLabel('main');
  await app.driver.executeScript("localStorage.setItem('burn_config_v1', arguments[0]);", JSON.stringify(eightSerialBoards()));
  await ui.navigate(app, 'settings');
  // The pages are measured beside the scrollbar a longer page shows, however long they are.
  await app.driver.executeScript(`
    const style = document.createElement('style');
    style.textContent = '.main-content { overflow-y: scroll !important; }';
    document.head.appendChild(style);`);
  for (const locale of LOCALES) {
    await chooseLanguage(app, locale);

    await ui.navigate(app, 'burn');
    await ui.burnPageReady(app);
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid^="baudrate-"]'))).length === 8, 10000, 'eight boards');
    await waitFor(async () => (await app.driver.findElements(By.css('.burn-advanced'))).length > 0, 5000, 'the advanced panel');
    assert.ok(await scrollsDown('.burn-form'), `${locale}: the burn form shows its scrollbar`);
    await assertFits(`burn page, ${locale}`);

    await ui.navigate(app, 'history');
    const field = await waitFor(async () => (await app.driver.findElements(By.css('input[data-testid="history-uid"]')))[0], 10000, 'the UID field');
    await field.clear();
    await field.sendKeys(failedUid, Key.ENTER);
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="history-records"] tbody tr.ant-table-row'))).length === 1, 10000, 'the record of board 2');
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="history-runs"] tbody tr.ant-table-row'))).length === 2, 10000, 'the run and its retry');
    await assertFits(`History page, ${locale}`);

    await ui.navigate(app, 'settings');
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="watchdog-select"]'))).length > 0, 10000, 'the settings page');
    await assertFits(`Settings page, ${locale}`);
  }
});
