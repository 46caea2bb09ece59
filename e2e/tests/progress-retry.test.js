// Results a factory can keep, on the real window with the simulated tool: a 4-board
// serial run in which boards 2 and 4 fail on their first try, "Retry failed boards (2)"
// with exactly their ports, the burn reports of both runs, and "Save log".
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { startApp, waitFor } = require('../lib/harness');
const { textOf } = require('./page-actions');
const { startRun, rows, waitSummary, reports, readReport } = require('./glance-steps');

const PORTS = ['/dev/ttyS5', '/dev/ttyS6', '/dev/ttyS7', '/dev/ttyS8'];
let app;

before(async () => {
  // 50 ms a step: the retry of two boards runs for a few seconds, long enough to see
  // "Start Burn" disabled meanwhile.
  app = await startApp({ env: { QUARN_SIM_STEP_MS: '50', QUARN_SIM_FAIL_ONCE: '2,4' } });
});

after(async () => {
  if (app) await app.stop();
});

/** The tool's lines as the main window heard them (every listening window gets them). */
async function toolLines() {
  await app.switchToLabel('main');
  const lines = (await app.recordedEvents()).filter((e) => e.name === 'burn_logs').map((e) => e.payload);
  await app.switchToLabel('burn_logs');
  return lines;
}

function argvOf(line) {
  return JSON.parse(line.slice(line.indexOf('argv: ') + 'argv: '.length));
}

function withValue(args, flag, value) {
  const out = [...args];
  out[out.indexOf(flag) + 1] = value;
  return out;
}

test('boards 2 and 4 fail, their retry runs exactly their ports, and every row ends in success', async () => {
  await app.switchToLabel('main');
  await app.recordEvents('burn_logs');
  await startRun(app, { ports: PORTS });
  await waitSummary(app, /^Finished: 2 succeeded, 2 failed · 0:\d\d · exit code 1$/);
  const before = await rows(app);
  assert.deepEqual(before.map((r) => r.state), ['success', 'failed', 'success', 'failed']);
  assert.equal(await textOf(app, 'retry-failed'), 'Retry failed boards (2)');

  await (await app.driver.findElement(By.css('[data-testid="retry-failed"]'))).click();
  // The retry starts like "Start Burn": the button in the main window waits for it.
  await app.switchToLabel('main');
  await waitFor(async () => !(await (await app.driver.findElement(By.css('[data-testid="start-button"]'))).isEnabled()), 5000, 'Start Burn disabled during the retry');
  await app.switchToLabel('burn_logs');
  await waitFor(async () => (await textOf(app, 'retry-failed')) === null, 5000, 'the retry button to go when the run starts');

  const after = await waitSummary(app, /^Finished: 4 succeeded, 0 failed · 0:\d\d$/);
  assert.equal(after.outcome, 'success');
  const end = await rows(app);
  assert.deepEqual(end.map((r) => r.state), ['success', 'success', 'success', 'success']);
  // Rows 1 and 3 keep their results and times.
  assert.deepEqual([end[0], end[2]], [before[0], before[2]]);
  assert.equal(await textOf(app, 'retry-failed'), null, 'nothing left to retry');

  const argv = (await toolLines()).filter((l) => l.startsWith('[INFO] argv: ')).map(argvOf);
  assert.equal(argv.length, 2);
  const [first, retry] = argv;
  assert.equal(first[first.indexOf('--serial') + 1], PORTS.join(','));
  let expected = withValue(first, '--batch_num', '2');
  expected = withValue(expected, '--serial', `${PORTS[1]},${PORTS[3]}`);
  expected = withValue(expected, '--baudrate', '115200,115200');
  assert.deepEqual(retry, expected);

  await app.switchToLabel('main');
  await waitFor(async () => (await app.driver.findElement(By.css('[data-testid="start-button"]'))).isEnabled(), 10000, 'Start Burn enabled after the retry');
  await app.switchToLabel('burn_logs');
});

test('each run left a burn report with its boards', async () => {
  const files = await waitFor(() => (reports(app).length === 2 ? reports(app) : null), 10000, 'two reports');
  const [first, retry] = files.map(readReport);
  assert.deepEqual(first.map((r) => [r.board, r.port, r.board_ip, r.storage, r.result]), [
    ['1', PORTS[0], '', 'emmc', 'success'],
    ['2', PORTS[1], '', 'emmc', 'failed'],
    ['3', PORTS[2], '', 'emmc', 'success'],
    ['4', PORTS[3], '', 'emmc', 'failed'],
  ]);
  assert.deepEqual(retry.map((r) => [r.board, r.port, r.result]), [
    ['2', PORTS[1], 'success'],
    ['4', PORTS[3], 'success'],
  ]);
  // The simulator's UID follows the port, so a retried board keeps it.
  assert.deepEqual(retry.map((r) => r.uid), [first[1].uid, first[3].uid]);
  for (const row of [...first, ...retry]) {
    assert.match(row.uid, /^[0-9a-f]{8}$/);
    assert.match(row.started, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$/);
    assert.ok(Date.parse(row.finished) >= Date.parse(row.started), JSON.stringify(row));
    assert.match(row.seconds, /^\d+\.\d$/);
  }
});

test('"Save log" writes every line of the log, the hidden ones too', async () => {
  const target = path.join(app.profile.work, 'saved log.txt');
  // Only the separator line is the window's own; a search hides everything else.
  await (await app.driver.findElement(By.css('[data-testid="log-search"] input, input[data-testid="log-search"]'))).sendKeys('retry of boards');
  await waitFor(async () => (await app.driver.findElements(By.css('.logs-entry'))).length === 1, 5000, 'the separator alone');
  assert.equal((await app.driver.findElement(By.css('.logs-entry')).getText()).trim(), '— retry of boards 2, 4 —');

  await app.host('dialog.preset', { answer: target });
  await (await app.driver.findElement(By.css('[data-testid="save-log"]'))).click();
  await waitFor(() => fs.existsSync(target), 10000, 'the saved file');

  const heard = await toolLines();
  const firstEnd = heard.indexOf('Process terminated, exit code: 1');
  const expected = [...heard.slice(0, firstEnd + 1), '— retry of boards 2, 4 —', ...heard.slice(firstEnd + 1)]
    .map((l) => l.replace(/(\r\n|\n|\r)$/, ''));
  const saved = fs.readFileSync(target, 'utf8');
  assert.ok(saved.endsWith('\n'));
  assert.deepEqual(saved.slice(0, -1).split('\n'), expected);
});
