// Closing the progress window asks the backend to stop the tool before the window goes,
// whether or not a run is going on; Stop ends a hanging tool.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { By } = require('selenium-webdriver');
const { startApp, waitFor } = require('../lib/harness');
const { TITLE, openProgress } = require('./progress-common');

let app;

before(async () => {
  app = await startApp({ env: { QUARN_SIM_STEP_MS: '5', QUARN_SIM_HANG: '1' } });
});

after(async () => {
  if (app) await app.stop();
});

const stopLines = async () =>
  (await app.recordedEvents())
    .filter((e) => e.name === 'burn_logs')
    .map((e) => e.payload)
    .filter((line) => /terminat/i.test(line));

const progressWindowOpen = async () => app.host('window.exists', { label: 'burn_logs' });

test('Stop ends a hanging tool and the run answers', async () => {
  await openProgress(app, 1, 'en');
  await app.switchToLabel('main');
  const key = await app.fire({ kind: 'invoke', cmd: 'run_quarn', args: { args: ['--batch_num', '1'] } });
  await waitFor(() => app.toolProcesses().length > 0, 10000, 'a running tool');
  await app.switchToLabel('burn_logs');
  await app.driver.findElement(By.xpath("//button[normalize-space()='Stop']")).click();
  await waitFor(() => app.toolProcesses().length === 0, 10000, 'the tool to end');
  await app.switchToLabel('main');
  await waitFor(() => app.answerOf(key), 10000, 'the answer of run_quarn');
  await waitFor(async () => (await stopLines()).length > 0, 5000, 'the stop status line');
});

test('closing the window while a tool hangs stops the tool, then the window closes', async () => {
  await app.switchToLabel('main');
  const key = await app.fire({ kind: 'invoke', cmd: 'run_quarn', args: { args: ['--batch_num', '1'] } });
  await waitFor(() => app.toolProcesses().length > 0, 10000, 'a running tool');
  const before = (await stopLines()).length;
  app.wmClose(TITLE);
  await waitFor(async () => !(await progressWindowOpen()), 10000, 'the progress window to close');
  await waitFor(() => app.toolProcesses().length === 0, 10000, 'the tool to end');
  await waitFor(() => app.answerOf(key), 10000, 'the answer of run_quarn');
  assert.ok((await stopLines()).length > before, 'stop_quarn reported through burn_logs');
});

test('closing the window while nothing runs still invokes stop_quarn first', async () => {
  await openProgress(app, 2, 'en');
  await app.switchToLabel('main');
  const before = (await stopLines()).length;
  app.wmClose(TITLE);
  await waitFor(async () => !(await progressWindowOpen()), 10000, 'the progress window to close');
  // The stop's status line is emitted through the progress window while it still exists.
  await waitFor(async () => (await stopLines()).length > before, 5000, 'a stop status line');
});
