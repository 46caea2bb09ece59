// The run at a glance, on the real window with the simulated tool: elapsed time per
// board, the watchdog chosen on the settings page, the summary in both languages and the
// desktop notification at the end of a run in a window without the focus.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startApp, waitFor, sleep } = require('../lib/harness');
const { setWatchdog, startRun, rows, summary, waitSummary } = require('./glance-steps');

let app;

// Three boards at 100 ms a step: board 2 fails at 60 % after about 2 s, board 1 ends after
// about 5 s, board 3 pauses half-way (after about 5 s) for 14 s and ends after about 24 s.
// While it pauses nothing else is printed, so the 10 s watchdog sees the board and the tool.
before(async () => {
  app = await startApp({
    env: { QUARN_SIM_STEP_MS: '100', QUARN_SIM_FAIL: '2', QUARN_SIM_STALL: '3', QUARN_SIM_STALL_S: '14' },
  });
});

after(async () => {
  if (app) await app.stop();
});

test('the watchdog is a setting of the settings page, 2 min unless chosen', async () => {
  await app.switchToLabel('main');
  await setWatchdog(app, '10 s');
  assert.equal(await app.driver.executeScript("return localStorage.getItem('progressWatchdog');"), '10');
});

test('a 3-board run: elapsed times, a watchdog mark that comes and goes, a red summary, one notification', async () => {
  const notificationsBefore = (await app.host('notification.list')).length;
  await startRun(app, { count: 3 });
  // The elapsed times tick on their own while the boards run.
  const first = await waitFor(async () => {
    const r = await rows(app);
    return r.length === 3 && r.every((row) => /^\d+:\d\d$/.test(row.elapsed || '')) ? r : null;
  }, 10000, 'elapsed times');
  await waitFor(async () => (await rows(app))[2].elapsed !== first[2].elapsed, 5000, `board 3 to tick on from ${first[2].elapsed}`);

  // The progress window loses the focus to the main window for the rest of the run.
  await app.switchToLabel('main');
  await app.host('window.focus', { label: 'main' });
  await app.switchToLabel('burn_logs');
  await waitFor(async () => !(await app.driver.executeScript('return document.hasFocus();')), 10000, 'the progress window without the focus');

  // Board 3 stalls: its mark, and the tool's silence, after 10 s without a line.
  const marked = await waitFor(async () => {
    const r = await rows(app);
    return r[2].watchdog ? r : null;
  }, 25000, 'the watchdog mark on board 3');
  assert.equal(marked[2].watchdog, 'No progress for 10 s');
  assert.equal(marked[2].state, 'running');
  assert.equal(marked[0].watchdog, null, 'a board that is done has no mark');
  await waitFor(async () => (await app.driver.executeScript(
    "const b = document.querySelector('[data-testid=\"tool-silent\"]'); return b && b.textContent;",
  ))?.startsWith('The tool has printed nothing for 10 s'), 10000, 'the silence bar');

  // It resumes: the mark and the bar go, while the board still runs.
  const resumed = await waitFor(async () => {
    const r = await rows(app);
    return r[2].watchdog === null ? r : null;
  }, 20000, 'the mark to clear');
  assert.equal(resumed[2].state, 'running');
  await waitFor(async () => !(await app.driver.executeScript("return !!document.querySelector('[data-testid=\"tool-silent\"]');")), 5000, 'the silence bar to go');

  const done = await waitSummary(app, /^Finished: 2 succeeded, 1 failed · 0:\d\d · exit code 1$/, 60000);
  assert.equal(done.outcome, 'failure');
  assert.equal(done.colour, 'rgb(197, 48, 48)');
  // The report is written once the run has ended; the bar names it.
  const named = await waitFor(async () => (await summary(app))?.report, 10000, 'the report named in the summary');
  assert.match(named, /^Report: .*burn-\d{8}-\d{6}(-\d+)?\.csv$/);

  // Three different times, frozen at the results and the end.
  const end = await rows(app);
  assert.deepEqual(end.map((r) => r.state), ['success', 'failed', 'success']);
  assert.equal(new Set(end.map((r) => r.elapsed)).size, 3, JSON.stringify(end));
  await sleep(2100);
  assert.deepEqual(await rows(app), end, 'the times stay after the run');

  // One notification for the run, with the summary.
  const shown = await waitFor(async () => {
    const list = await app.host('notification.list');
    return list.length > notificationsBefore ? list : null;
  }, 10000, 'the notification');
  assert.deepEqual(shown.slice(notificationsBefore), [{ title: 'Burning Progress', body: done.text }]);
  await sleep(1000);
  assert.equal((await app.host('notification.list')).length, notificationsBefore + 1, 'only one notification');
});

test('the summary follows the language of the window', async () => {
  await app.switchToLabel('main');
  // A refresh without a valid batch switches the language and leaves the run as it is.
  const refresh = (locale) =>
    app.host('event.emit', { event: 'refresh-status', payload: { batchNum: '0', locale }, target: 'burn_logs' });
  await refresh('zh-CN');
  await app.switchToLabel('burn_logs');
  const chinese = await waitSummary(app, /^已完成：成功 2，失败 1 · 0:\d\d · 退出码 1$/, 10000);
  assert.match(chinese.report, /^报告：.*\.csv$/);
  await app.switchToLabel('main');
  await refresh('en');
  await app.switchToLabel('burn_logs');
  await waitSummary(app, /^Finished: 2 succeeded, 1 failed · 0:\d\d · exit code 1$/, 10000);
});

test('a run in the window that has the focus shows no notification; Clear Logs takes the summary away', async (t) => {
  await app.switchToLabel('main');
  const before = (await app.host('notification.list')).length;
  await app.host('window.focus', { label: 'burn_logs' });
  await app.switchToLabel('burn_logs');
  const focused = await app.driver.executeScript('return document.hasFocus();');
  if (!focused) {
    t.skip('the display does not give the progress window the focus');
    return;
  }
  await app.switchToLabel('main');
  await app.host('event.emit', { event: 'refresh-status', payload: { batchNum: '1', locale: 'en' }, target: 'burn_logs' });
  await app.host('event.emit', { event: 'burn_logs', payload: 'Process terminated, exit code: 0', target: 'burn_logs' });
  await app.switchToLabel('burn_logs');
  await waitSummary(app, /^Finished: 0 succeeded, 0 failed, 1 not finished · 0:\d\d$/, 10000);
  await sleep(1000);
  assert.equal((await app.host('notification.list')).length, before);
  await (await app.driver.findElement({ css: '[data-testid="clear-logs"]' })).click();
  await waitFor(async () => (await summary(app)) === null, 5000, 'the summary to go');
});
