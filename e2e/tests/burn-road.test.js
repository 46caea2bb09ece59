// The main road on the real window with the simulated tool: the burn page fills from the
// sample configuration, refuses duplicate ports, starts a burn in the progress window,
// stops a hanging tool by "Stop" and by closing the window, and keeps its settings
// across a restart of the application.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { startApp, removeProfile, waitFor, sleep } = require('../lib/harness');
const actions = require('./page-actions');

let app;
let profile;
let images;

const PORTS = ['/dev/ttyS5', '/dev/ttyS6'];

const bodyText = () => actions.bodyText(app);
const waitText = (text, ms) => actions.waitText(app, text, ms);
const byTestId = (id) => actions.byTestId(app, id);
const typeInto = (id, text) => actions.typeInto(app, id, text);
const optionLabels = (id) => actions.optionLabels(app, id);
const choose = (id, label) => actions.choose(app, id, label);
const selectedLabel = (id) => actions.selectedLabel(app, id);
const textOf = (id) => actions.textOf(app, id);
const typePort = (board, port) => actions.typePort(app, board, port);

async function startEnabled() {
  return (await byTestId('start-button')).isEnabled();
}

async function logWindowOpen() {
  await app.switchToLabel('main');
  return app.host('window.exists', { label: 'burn_logs' });
}

async function setUpSerialBoards(ports) {
  await choose('link-select', 'Serial+USB');
  await typeInto('image-input', images);
  await actions.setBoardCount(app, ports.length);
  for (let i = 0; i < ports.length; i++) await typePort(i + 1, ports[i]);
}

before(async () => {
  app = await startApp({ keepProfile: true, env: { QUARN_SIM_STEP_MS: '5', QUARN_SIM_FAIL: '2' } });
  profile = app.profile;
  images = path.join(app.stage, 'samples', 'images', 'k2');
});

after(async () => {
  if (app) await app.stop().catch((e) => console.error('stopping the application:', e.message));
  // The web process may still be writing its caches for a moment.
  await waitFor(() => {
    removeProfile(profile);
    return true;
  }, 5000, 'the profile to be removed');
});

test('a fresh profile switches to English and lists the sample products in order', async () => {
  await app.switchToLabel('main');
  await waitText('Start Burn');
  await waitText('Basic Configuration');
  assert.deepEqual(await optionLabels('product-select'), ['K2', 'TVLK2', 'TVLM300', 'TVLM800']);
  assert.deepEqual(await optionLabels('link-select'), ['USB', 'Serial+USB']);
  assert.equal(await startEnabled(), false, 'no image yet');
});

test('two serial boards on the same port show the fixed message and start nothing', async () => {
  await app.switchToLabel('main');
  await setUpSerialBoards([PORTS[0], PORTS[0]]);
  assert.equal(await startEnabled(), true);
  await (await byTestId('start-button')).click();
  await waitText(`串口配置重复: ${PORTS[0]}`);
  await sleep(1500);
  assert.equal(await logWindowOpen(), false);
  assert.deepEqual(app.toolProcesses(), []);
  assert.equal(await startEnabled(), true);
});

test('distinct ports: the progress window shows both boards, one failing, and the exact arguments', async () => {
  await app.switchToLabel('main');
  await typePort(2, PORTS[1]);
  await (await byTestId('start-button')).click();
  await waitFor(async () => !(await startEnabled()), 5000, 'Start Burn disabled while the run goes on');

  await app.switchToLabel('burn_logs', 15000);
  const progress = app.windows().find((w) => w.title === 'Burning Progress');
  assert.ok(progress, JSON.stringify(app.windows()));
  assert.deepEqual([progress.width, progress.height], [800, 600]);

  await waitFor(
    async () => (await textOf('board-1-status')) === 'Success' && (await textOf('board-2-status')) === 'Failed',
    20000,
    'board 1 Success and board 2 Failed',
  );
  assert.equal((await textOf('board-1-bar')).trim(), '100%');
  await waitFor(async () => (await bodyText()).includes('Process terminated, exit code: 1'), 10000, 'the exit line');

  // The tool's first line repeats its argument list; the search finds it among all lines.
  await typeInto('log-search', 'argv');
  const lines = await waitFor(async () => {
    const shown = await app.driver.executeScript(
      "return [...document.querySelectorAll('.logs-entry')].map((e) => e.textContent);",
    );
    return shown.length === 1 ? shown : null;
  }, 10000, 'one line matching argv');
  const expected = [
    '-V', 'info', '-p', 'K2', '-l', 'serial_usb', '-d', 'fastboot', '--storage_type', 'emmc',
    '--security_type', 'secure', '-i', images, '--batch_num', '2', '--baudrate', '115200,115200',
    '--serial', PORTS.join(','), '--reboot',
  ];
  assert.equal(lines[0].trim(), `[INFO] argv: ${JSON.stringify(expected)}`);

  // Case-insensitive: "status: failed" finds the result line written "Status: FAILED".
  await typeInto('log-search', 'status: failed');
  await waitFor(async () => {
    const shown = await app.driver.executeScript(
      "return [...document.querySelectorAll('.logs-entry')].map((e) => e.textContent);",
    );
    return shown.length === 1 && /Board-2 .*Status: FAILED/.test(shown[0]);
  }, 5000, 'the failed result line');
  await typeInto('log-search', '');

  await app.switchToLabel('main');
  await waitFor(startEnabled, 10000, 'Start Burn enabled once run_quarn answered');
});

test('the settings survive a restart; "Stop" and closing the window end a hanging tool', async () => {
  await app.stop();
  app = await startApp({ profile, env: { QUARN_SIM_HANG: '1' } });
  await app.switchToLabel('main');
  await waitText('Start Burn');
  assert.equal(await (await byTestId('image-input')).getAttribute('value'), images);
  assert.equal(await (await byTestId('batch-input')).getAttribute('value'), '2');
  assert.equal(await (await byTestId('serial-port-1')).getAttribute('value'), PORTS[0]);
  assert.equal(await (await byTestId('serial-port-2')).getAttribute('value'), PORTS[1]);
  assert.equal(await selectedLabel('link-select'), 'Serial+USB');

  // "Stop" in the progress window.
  await (await byTestId('start-button')).click();
  await waitFor(() => app.toolProcesses().length === 1, 15000, 'the hanging tool');
  await app.switchToLabel('burn_logs', 15000);
  await waitText('boards stopped answering');
  await (await byTestId('stop')).click();
  await waitFor(() => app.toolProcesses().length === 0, 10000, 'the tool to end after Stop');
  await app.switchToLabel('main');
  await waitFor(startEnabled, 10000, 'Start Burn enabled again');

  // A second start reuses the open window; closing it stops the tool, then it closes.
  await (await byTestId('start-button')).click();
  await waitFor(() => app.toolProcesses().length === 1, 15000, 'the second hanging tool');
  app.wmClose('Burning Progress');
  await waitFor(() => app.toolProcesses().length === 0, 10000, 'the tool to end when the window closes');
  await waitFor(async () => !(await logWindowOpen()), 10000, 'the progress window to close');
  await waitFor(startEnabled, 10000, 'Start Burn enabled again');
});
