// The application's life: which close ends it, what ends with it, and what it keeps
// for the next start.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startApp, removeProfile, waitFor, sleep, processAlive } = require('../lib/harness');

async function withApp(options, body) {
  const app = await startApp(options);
  try {
    return await body(app);
  } finally {
    await app.stop();
  }
}

test('closing the last window while the tool runs ends the tool, and the application exits 0', () =>
  withApp({ env: { QUARN_SIM_HANG: '1', QUARN_SIM_STEP_MS: '20' } }, async (app) => {
    await app.recordEvents('burn_logs');
    const key = await app.fire({ kind: 'invoke', cmd: 'run_quarn', args: { args: ['--batch_num', '1'] } });
    const tools = await waitFor(() => {
      const found = app.toolProcesses();
      return found.length > 0 ? found : null;
    }, 10000, 'the flashing tool to start');
    await waitFor(async () => (await app.recordedEvents()).some((e) => e.name === 'burn_logs'), 5000, 'its first line');
    assert.equal(await app.answerOf(key), null, 'run_quarn answered while the tool hangs');

    app.wmClose('Quarn');
    assert.equal(await app.waitForExit(15000), 0);
    await waitFor(() => tools.every((p) => !processAlive(p.pid)), 5000, 'the tool to end');
  }));

test('closing the window during the start delay of a burn still leaves no tool behind', () =>
  withApp({ env: { QUARN_SIM_HANG: '1' } }, async (app) => {
    await app.fire({ kind: 'invoke', cmd: 'run_quarn', args: { args: ['--batch_num', '1'] } });
    app.wmClose('Quarn');
    assert.equal(await app.waitForExit(15000), 0);
    // The tool would have started one second after the invocation.
    await sleep(2000);
    assert.deepEqual(app.toolProcesses(), []);
  }));

test('the answer and events for a window that has closed are dropped, and the rest goes on', () =>
  withApp({ env: { QUARN_SIM_STEP_MS: '100' } }, async (app) => {
    await app.host('window.create', { label: 'burn_logs', url: '/', title: 'Logs' });
    await app.switchToLabel('burn_logs');
    await app.recordEvents('burn_logs');
    await app.fire({ kind: 'invoke', cmd: 'run_quarn', args: { args: ['--batch_num', '1'] } });
    const tools = await waitFor(() => {
      const found = app.toolProcesses();
      return found.length > 0 ? found : null;
    }, 10000, 'the flashing tool to start');
    await waitFor(async () => (await app.recordedEvents()).length > 0, 5000, 'lines in the calling window');

    await app.switchToLabel('main');
    await app.recordEvents('burn_logs');
    await app.host('window.close', { label: 'burn_logs' });
    await waitFor(() => tools.every((p) => !processAlive(p.pid)), 20000, 'the tool to finish');
    const last = await waitFor(async () => {
      const lines = (await app.recordedEvents()).map((e) => e.payload);
      return lines.find((l) => String(l).startsWith('Process terminated, exit code: '));
    }, 5000, 'the status line in the main window');
    assert.equal(last, 'Process terminated, exit code: 0');
    assert.equal(await app.invoke('get_app_version'), '1.2.0');
    assert.equal(app.exitCode(), null);
  }));

test('closing the main window while another window is open keeps the application running', () =>
  withApp({}, async (app) => {
    // The main page in the second window: the progress page would stop the tool (of
    // every test on this machine) on its close request.
    await app.host('window.create', { label: 'other', url: '/', title: 'Other' });
    await waitFor(() => app.windows().some((w) => w.title === 'Other'), 5000, 'the second window');
    app.wmClose('Quarn');
    await waitFor(() => !app.windows().some((w) => w.title === 'Quarn'), 5000, 'the main window to close');
    await sleep(500);
    assert.equal(app.exitCode(), null, 'the application ended with a window open');
    app.wmClose('Other');
    assert.equal(await app.waitForExit(15000), 0);
  }));

test('the local store is shared by the windows and survives a restart', async () => {
  const value = `kept-${Date.now()}`;
  const first = await startApp({ keepProfile: true });
  const profile = first.profile;
  try {
    await first.driver.executeScript("localStorage.setItem('e2e-kept', arguments[0]);", value);
    await first.host('window.create', { label: 'second', url: '/', title: 'Second' });
    await first.switchToLabel('second');
    assert.equal(await first.driver.executeScript("return localStorage.getItem('e2e-kept');"), value);

    first.wmClose('Second');
    first.wmClose('Quarn');
    assert.equal(await first.waitForExit(15000), 0);
    await first.stop();
    assert.ok(fs.existsSync(path.join(profile.data, 'com.tavexa.quarn.gui')), 'no store under the data folder');

    await withApp({ profile }, async (second) => {
      assert.equal(await second.driver.executeScript("return localStorage.getItem('e2e-kept');"), value);
    });
  } finally {
    await first.stop();
    removeProfile(profile);
  }
});
