// Board records on the real window with the simulated tool and a real PostgreSQL server
// reached through the ODBC driver: a three-board run with one failure lands in the
// central database with the image and tool identities; the History page finds a board
// by its UID; a second run of the same boards marks them "flashed before"; with the
// server stopped during a run the summary shows what waits, and the records arrive once
// the server is back.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { By, Key } = require('selenium-webdriver');
const { startApp, waitFor } = require('../lib/harness');
const { startPostgres } = require('../lib/postgres');
const ui = require('./partitions-ui');
const { textOf } = require('./page-actions');
const { sampleImages, startRun, summary, waitSummary } = require('./glance-steps');

const STATION = 'e2e-station-7';
let pg;
let app;

before(async () => {
  pg = await startPostgres();
  app = await startApp({
    env: { QUARN_SIM_STEP_MS: '40', QUARN_SIM_FAIL: '2', QUARN_STATION: STATION, QUARN_RECORDS_ODBC: pg.connection },
  });
});

after(async () => {
  if (app) await app.stop();
  if (pg) await pg.remove();
});

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

/** The image identity computed here, independently: the manifest of the folder's files. */
function imageDigest(dir) {
  const files = [];
  const walk = (sub) => {
    for (const entry of fs.readdirSync(path.join(dir, sub), { withFileTypes: true })) {
      const rel = sub ? `${sub}/${entry.name}` : entry.name;
      if (entry.isDirectory()) walk(rel);
      else files.push(rel);
    }
  };
  walk('');
  files.sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
  const manifest = files
    .map((rel) => {
      const bytes = fs.readFileSync(path.join(dir, rel));
      return `${rel}\t${bytes.length}\t${sha256(bytes)}\n`;
    })
    .join('');
  return sha256(manifest);
}

const COLUMNS = 'run_id, retry_of, station, board, uid, result, image_digest, tool_sha256, last_error, exit_code, started_at, finished_at';

async function centralRecords(where = 'true') {
  const found = await pg.sql(`select ${COLUMNS} from burn_records where ${where} order by recorded_at, board`).catch(() => []);
  return found.map(([run_id, retry_of, station, board, uid, result, image_digest, tool_sha256, last_error, exit_code, started_at, finished_at]) => ({
    run_id, retry_of, station, board: Number(board), uid, result, image_digest, tool_sha256, last_error, exit_code, started_at, finished_at,
  }));
}

/** Waits for `n` records in the central table; answers them. */
async function waitCentral(n, ms = 60000) {
  let last = [];
  return waitFor(async () => {
    last = await centralRecords();
    return last.length === n ? last : null;
  }, ms, `${n} records in the central database`).catch((e) => {
    throw new Error(`${e.message}; it holds ${last.length}`);
  });
}

async function recordsLine() {
  return textOf(app, 'run-records-status');
}

let firstRun;

test('a three-board run with one failure: its records in the central database with both identities', async () => {
  const digest = imageDigest(sampleImages(app));
  await startRun(app, { count: 3 });
  await waitSummary(app, /^Finished: 2 succeeded, 1 failed · 0:\d\d · exit code 1$/);

  firstRun = await waitCentral(3);
  assert.deepEqual(firstRun.map((r) => [r.board, r.station, r.result]), [
    [1, STATION, 'success'],
    [2, STATION, 'failed'],
    [3, STATION, 'success'],
  ]);
  assert.equal(new Set(firstRun.map((r) => r.run_id)).size, 1, 'one run');
  for (const r of firstRun) {
    assert.equal(r.image_digest, digest, 'the image identity of the sample folder');
    assert.equal(r.tool_sha256, sha256(fs.readFileSync(path.join(app.stage, 'quarn'))), 'the tool that ran');
    assert.match(r.uid, /^[0-9a-f]{8}$/);
    assert.equal(r.exit_code, '1');
    assert.equal(r.retry_of, '');
    assert.ok(Date.parse(r.finished_at) >= Date.parse(r.started_at), JSON.stringify(r));
  }
  assert.match(firstRun[1].last_error, /Board 2/);
  assert.equal(firstRun[0].last_error, '');
  await waitFor(async () => (await recordsLine()) === 'Central records: up to date', 30000, 'the records state in the summary');

  // The burn page showed the same identity, short.
  await app.switchToLabel('main');
  const shown = await waitFor(async () => {
    const line = await textOf(app, 'image-identity');
    return line && line.startsWith('Image ') ? line : null;
  }, 30000, 'the image identity on the burn page');
  const files = fs.readdirSync(sampleImages(app)).length;
  assert.match(shown, new RegExp(`^Image ${digest.slice(0, 12)} · ${files} files · \\d+(\\.\\d)? [KMG]?B$`));
});

test('the History page finds a board by its UID, and lists the run', async () => {
  await app.switchToLabel('main');
  await ui.navigate(app, 'history');
  const field = await waitFor(async () => (await app.driver.findElements(By.css('input[data-testid="history-uid"]')))[0], 10000, 'the UID field');
  // As a scanner does: the UID, then Enter.
  await field.sendKeys(firstRun[1].uid, Key.ENTER);
  await waitFor(async () => (await textOf(app, 'history-source')) !== null, 20000, 'the answer');
  assert.equal(await app.driver.executeScript('return document.querySelector(\'[data-testid="history-source"]\').dataset.source;'), 'central');
  const found = await app.driver.executeScript(`
    return [...document.querySelectorAll('[data-testid="history-records"] tbody tr.ant-table-row')]
      .map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));`);
  assert.equal(found.length, 1);
  const [time, station, board, result, image, tool] = found[0];
  assert.match(time, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
  assert.deepEqual([station, board, result], [STATION, '2', 'Failed']);
  assert.equal(image, firstRun[1].image_digest.slice(0, 12));
  assert.ok(tool.startsWith(firstRun[1].tool_sha256.slice(0, 12)), tool);

  const runs = await waitFor(async () => {
    const listed = await app.driver.executeScript(`
      return [...document.querySelectorAll('[data-testid="history-runs"] tbody tr.ant-table-row')]
        .map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));`);
    return listed.length > 0 ? listed : null;
  }, 10000, 'the recent runs');
  assert.equal(runs.length, 1);
  const [, runStation, product, ...rest] = runs[0];
  assert.equal(runStation, STATION);
  assert.notEqual(product, '');
  assert.deepEqual(rest, [firstRun[0].image_digest.slice(0, 12), '3', '2', '1', '0']);
  await ui.navigate(app, 'burn');
});

test('a second run of the same boards marks those flashed before, with station and time', async () => {
  await startRun(app, { count: 3 });
  await waitSummary(app, /^Finished: 2 succeeded, 1 failed · 0:\d\d · exit code 1$/);
  const marks = await waitFor(async () => {
    const m = await app.driver.executeScript(
      "return [1, 2, 3].map((n) => { const e = document.querySelector('[data-testid=\"board-' + n + '-flashed-before\"]'); return e ? e.textContent.trim() : null; });",
    );
    return m[0] !== null ? m : null;
  }, 30000, 'the flashed-before marks');
  // Board 2 failed the first time: nothing successful on record.
  assert.equal(marks[1], null);
  // From the station's own store or, when it answers in time, the central database.
  for (const mark of [marks[0], marks[2]]) {
    assert.match(mark, new RegExp(`^Flashed before( \\(central records\\))?: ${STATION}, \\d\\d:\\d\\d$`));
  }
  const second = await waitCentral(6);
  const [ofFirst] = await centralRecords(`uid = '${firstRun[0].uid}' and flashed_before_station is not null`);
  assert.ok(ofFirst, 'the new record of board 1 marks it flashed before');
  assert.notEqual(second[3].run_id, firstRun[0].run_id);
});

test('with the server stopped during a run the summary shows what waits; the records arrive once it is back', async () => {
  const count = (await centralRecords()).length;
  await startRun(app, { count: 3 });
  // Once the boards are being written.
  await waitFor(
    () => app.driver.executeScript("return [...document.querySelectorAll('.logs-board .ant-progress-text')].some((e) => e.textContent !== '0%');"),
    30000,
    'progress',
  );
  await pg.stop();
  assert.equal(await summary(app), null, 'the run is still on when the server has stopped');
  await waitSummary(app, /^Finished: 2 succeeded, 1 failed/);
  const waiting = await waitFor(async () => {
    const line = await recordsLine();
    return line && /^3 waiting, server unreachable since \d\d:\d\d$/.test(line) ? line : null;
  }, 60000, 'the waiting count in the summary').catch(async (e) => {
    throw new Error(`${e.message}; the summary's records line is ${JSON.stringify(await recordsLine())}`);
  });
  assert.ok(waiting);

  await pg.start();
  const all = await waitCentral(count + 3, 120000);
  assert.equal(new Set(all.slice(count).map((r) => r.run_id)).size, 1, 'the run that waited');
  await waitFor(async () => (await recordsLine()) === 'Central records: up to date', 30000, 'up to date again');
});
