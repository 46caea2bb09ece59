// Work orders, scanned serials and yield on the real window with the simulated tool and
// a real PostgreSQL server: the serials of a two-board run are scanned in the progress
// window as a scanner types them (characters, then Enter); the same serial on both slots
// is refused before the tool starts; the run lands with each serial beside its slot's
// UID; the yield strip counts the failure, and the retry of the failed board that keeps
// its serial; the Line page shows this station.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { By, Key } = require('selenium-webdriver');
const { startApp, waitFor, sleep } = require('../lib/harness');
const { startPostgres } = require('../lib/postgres');
const ui = require('./partitions-ui');
const { textOf, typeInto } = require('./page-actions');
const { startRun, waitSummary } = require('./glance-steps');

const STATION = 'e2e-yield-1';
const PORTS = ['/dev/ttyS5', '/dev/ttyS6'];
let pg;
let app;

before(async () => {
  pg = await startPostgres();
  app = await startApp({
    env: {
      QUARN_SIM_STEP_MS: '40',
      QUARN_SIM_FAIL_ONCE: '2',
      QUARN_STATION: STATION,
      QUARN_RECORDS_ODBC: pg.connection,
    },
  });
});

after(async () => {
  if (app) await app.stop();
  if (pg) await pg.remove();
});

/** Types as a barcode scanner does: the characters, then Enter. */
async function scan(id, text) {
  const input = await app.driver.findElement(By.css(`[data-testid="${id}"]`));
  await input.sendKeys(text, Key.ENTER);
}

async function toolLines() {
  await app.switchToLabel('main');
  const lines = (await app.recordedEvents()).filter((e) => e.name === 'burn_logs');
  await app.switchToLabel('burn_logs');
  return lines;
}

async function strip(prefix) {
  return app.driver.executeScript(
    `const t = (id) => { const e = document.querySelector('[data-testid="' + id + '"]'); return e ? e.textContent.trim() : null; };
     return [t(arguments[0] + '-passed'), t(arguments[0] + '-failed'), t(arguments[0] + '-fpy')];`,
    prefix,
  );
}

test('serials are scanned per slot, a duplicate is refused before the tool, the strip counts', async () => {
  // Scanning on (a setting), then the work order scanned on the burn page.
  await ui.burnPageReady(app);
  await ui.navigate(app, 'settings');
  await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="scan-serials-setting"]'))).length > 0, 10000, 'the scan setting');
  await (await app.driver.findElement(By.css('[data-testid="scan-serials-setting"]'))).click();
  await ui.navigate(app, 'burn');
  await ui.burnPageReady(app);
  await typeInto(app, 'work-order-input', '');
  await scan('work-order-input', 'WO-E2E-1');

  await startRun(app, { ports: PORTS });
  await waitFor(async () => (await textOf(app, 'serial-prompt')) !== null, 15000, 'the serial prompt');
  const asked = () => app.driver.executeScript(`const e = document.querySelector('[data-asked="true"]'); return e && e.getAttribute('data-testid');`);
  assert.equal(await asked(), 'serial-slot-1');
  assert.match(await textOf(app, 'serial-prompt-work-order'), /WO-E2E-1/);
  await scan('serial-input', 'SN-E2E-A');
  assert.equal(await asked(), 'serial-slot-2');
  await scan('serial-input', 'SN-E2E-A');
  // Refused on the slot, and nothing has started.
  await waitFor(async () => (await textOf(app, 'serial-problem-2')) !== null, 5000, 'the duplicate refused');
  assert.match(await textOf(app, 'serial-problem-2'), /same serial is on another slot/);
  await sleep(500);
  assert.deepEqual(await toolLines(), [], 'the tool has not started');

  await typeInto(app, 'serial-input', '');
  await scan('serial-input', 'SN-E2E-B');
  await waitSummary(app, /1 succeeded.*1 failed|1 failed.*1 succeeded/i);
  assert.equal(await textOf(app, 'serial-prompt'), null);
  assert.match(await textOf(app, 'logs-work-order'), /WO-E2E-1/);
  await waitFor(async () => (await strip('yield-shift'))[0] === '✓ 1', 15000, 'the strip after the run');
  assert.deepEqual(await strip('yield-shift'), ['✓ 1', '× 1', 'FPY 50.0 %']);

  // The retry of the failed board keeps its serial and is not its first attempt.
  await (await app.driver.findElement(By.css('[data-testid="retry-failed"]'))).click();
  await waitSummary(app, /2 succeeded, 0 failed/);
  await waitFor(async () => (await strip('yield-shift'))[0] === '✓ 2', 15000, 'the strip after the retry');
  assert.deepEqual(await strip('yield-shift'), ['✓ 2', '× 1', 'FPY 50.0 %']);

  // The Line page: this station, online, with its shift.
  await app.switchToLabel('main');
  await ui.navigate(app, 'line');
  await waitFor(async () => (await textOf(app, `line-station-${STATION}`)) !== null, 40000, 'the station on the Line page');
  assert.match(await textOf(app, `line-station-${STATION}`), /Online/);
  await ui.navigate(app, 'burn');
});

// The records take the run's context from the run journal (run_quarn's `run`).
test('the records carry the work order and each serial beside its slot UID', async () => {
  await app.switchToLabel('main');
  assert.deepEqual(await strip('yield-work-order'), ['✓ 2', '× 1', 'FPY 50.0 %']);
  // Each serial beside its slot's UID, in the central database.
  let rows = [];
  await waitFor(async () => {
    rows = await pg.sql(
      "SELECT board, port, uid, board_serial, work_order, result, retry_of IS NOT NULL FROM burn_records ORDER BY started_at, board",
    );
    return rows.length === 3;
  }, 30000, 'three records uploaded');
  const bySerial = (serial) => rows.filter((r) => r[3] === serial);
  assert.equal(bySerial('SN-E2E-A').length, 1);
  assert.equal(bySerial('SN-E2E-A')[0][1], PORTS[0]);
  assert.equal(bySerial('SN-E2E-B').length, 2, 'the retry kept the failed board serial');
  for (const r of bySerial('SN-E2E-B')) assert.equal(r[1], PORTS[1]);
  for (const r of rows) assert.equal(r[4], 'WO-E2E-1');
  const uids = new Set(bySerial('SN-E2E-B').map((r) => r[2]).filter((u) => u !== ''));
  assert.equal(uids.size, 1, 'one chip behind SN-E2E-B');
});
