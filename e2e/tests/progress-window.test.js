// The progress window in the real application: boards from its address, lines that arrive
// as burn_logs events, search, Clear Logs, refresh-status and a real run of the tool.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { Key, By } = require('selenium-webdriver');
const { startApp, waitFor } = require('../lib/harness');
const { openProgress, boards, shownEntries, counts, emitLines } = require('./progress-common');

let app;

before(async () => {
  app = await startApp({ env: { QUARN_SIM_STEP_MS: '5', QUARN_SIM_FAIL: '2' } });
  await openProgress(app, 2, 'en');
});

after(async () => {
  if (app) await app.stop();
});

test('a batch of 2 shows two running boards at 0 %', async () => {
  assert.deepEqual(await boards(app), [
    { name: 'Board 1', bar: '0%', status: 'Running', state: 'running' },
    { name: 'Board 2', bar: '0%', status: 'Running', state: 'running' },
  ]);
  const frame = app.windows().find((w) => w.title === 'Burning Progress');
  assert.ok(frame, JSON.stringify(app.windows()));
  assert.deepEqual([frame.width, frame.height], [800, 600]);
  // The main window's frame in the shared document (ui/index.html) is never shown here.
  assert.equal(await app.driver.executeScript("return document.querySelectorAll('#start-frame').length;"), 0);
});

test('burn_logs lines move the bars, set results and are logged with their types', async () => {
  await app.switchToLabel('main');
  await emitLines(app, [
    'Board 2 burn progress 45.6%\n',
    '[WARNING] slow link\n',
    '[Burn thread-1][12:00:01] [INFO] task.py:88 Board-1 [UID: 0a1b] [Storage: emmc] Status: SUCCESS\n',
    '[Burn thread-2][12:00:02] [ERROR] Board-2 Status: FAILED\n',
    'BOARD 1 BURN PROGRESS 100%\n',
  ]);
  await app.switchToLabel('burn_logs');
  await waitFor(async () => (await counts(app)).total === 5, 10000, 'five entries');
  assert.deepEqual(await boards(app), [
    { name: 'Board 1', bar: '100%', status: 'Success', state: 'success' },
    { name: 'Board 2', bar: '46%', status: 'Failed', state: 'failed' },
  ]);
  assert.deepEqual(
    (await shownEntries(app)).map(([, type]) => type),
    ['info', 'warning', 'status', 'error', 'info'],
  );
  const colours = await app.driver.executeScript(`
    return [...document.querySelectorAll('.logs-badge')].map((b) => getComputedStyle(b).color);`);
  assert.deepEqual(colours, ['rgb(37, 133, 90)', 'rgb(197, 48, 48)']);
});

test('search filters without regard to case; clearing it shows every line; Clear Logs keeps the boards', async () => {
  await app.switchToLabel('burn_logs');
  const search = await app.driver.findElement(By.css('input[placeholder="Search logs"]'));
  await search.sendKeys('failed');
  await waitFor(async () => (await counts(app)).shown === 1, 5000, 'one match');
  assert.match((await shownEntries(app))[0][0], /Board-2 Status: FAILED/);
  await search.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await waitFor(async () => (await counts(app)).shown === 5, 5000, 'all lines again');

  await app.driver.findElement(By.xpath("//button[normalize-space()='Clear Logs']")).click();
  await waitFor(async () => (await counts(app)).total === 0, 5000, 'an empty log');
  assert.equal((await boards(app)).length, 2);
  assert.equal((await boards(app))[0].bar, '100%');
});

test('refresh-status from the main window re-initialises the boards and switches the language', async () => {
  await app.switchToLabel('main');
  await app.host('event.emit', {
    event: 'refresh-status',
    payload: { batchNum: '1', locale: 'zh-CN' },
    target: 'burn_logs',
  });
  await app.switchToLabel('burn_logs');
  await waitFor(async () => (await boards(app)).length === 1, 5000, 'one board');
  assert.deepEqual(await boards(app), [{ name: '板卡 1', bar: '0%', status: '运行中', state: 'running' }]);
  assert.ok(await app.driver.findElement(By.css('input[placeholder="搜索日志"]')));

  await app.switchToLabel('main');
  await app.host('event.emit', {
    event: 'refresh-status',
    payload: { batchNum: '2', locale: 'en' },
    target: 'burn_logs',
  });
  await app.switchToLabel('burn_logs');
  await waitFor(async () => (await boards(app)).length === 2, 5000, 'two boards');
  assert.equal((await boards(app))[1].name, 'Board 2');
});

test('a real run of the tool: board 1 succeeds at 100 %, board 2 fails, the exit code is logged', async () => {
  await app.switchToLabel('main');
  const answer = await app.invoke('run_quarn', { args: ['--batch_num', '2', '-l', 'usb'] });
  assert.equal(answer, 'quarn started successfully');
  await app.switchToLabel('burn_logs');
  await waitFor(
    async () => (await app.driver.executeScript(`
      return [...document.querySelectorAll('.logs-entry')].some((e) => e.textContent.startsWith('Process terminated, exit code: 1'));`)),
    15000,
    'the end of the run in the log',
  );
  const rows = await boards(app);
  assert.deepEqual(rows[0], { name: 'Board 1', bar: '100%', status: 'Success', state: 'success' });
  assert.equal(rows[1].state, 'failed');
  assert.equal(rows[1].status, 'Failed');
  const search = await app.driver.findElement(By.css('input[placeholder="Search logs"]'));
  await search.sendKeys('argv');
  await waitFor(async () => (await counts(app)).shown === 1, 5000, 'the argv line');
  assert.match((await shownEntries(app))[0][0], /^\[INFO\] argv: \["--batch_num", ?"2", ?"-l", ?"usb"\]/);
  await search.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
});
