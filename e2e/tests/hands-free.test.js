// Hands-free mode in the real window. No serial device can be plugged in here, so the
// automation build's test hook stands in for the port enumerator: QUARN_TEST_PORT_LIST
// names a file whose lines are the ports present, and the test plugs and pulls boards by
// rewriting it. Everything after the port list is real: the backend's port watch and its
// `serial_ports` event, the page's slots and count-down, the start path, the simulated
// tool, and the records in a real PostgreSQL server.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { startApp, waitFor, sleep } = require('../lib/harness');
const { startPostgres } = require('../lib/postgres');
const ui = require('./partitions-ui');
const { choose, setBoardCount, textOf, typePort } = require('./page-actions');
const { openProgress } = require('./progress-common');
const { sampleImages, waitSummary } = require('./glance-steps');

const PORTS = ['/dev/ttyUSB0', '/dev/ttyUSB1'];
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-hands-free-'));
const portList = path.join(dir, 'ports.txt');
let pg;
let app;

/** The ports present: written beside and renamed, so the watch never reads half a file. */
function plug(ports) {
  fs.writeFileSync(`${portList}.partial`, ports.map((p) => `${p}\n`).join(''));
  fs.renameSync(`${portList}.partial`, portList);
}

async function slotStates() {
  return app.driver.executeScript(
    "return [...document.querySelectorAll('[data-testid^=\"slot-state-\"]')].map((e) => e.dataset.state);",
  );
}

async function waitSlots(expected, ms = 10000) {
  let last;
  await waitFor(async () => {
    last = await slotStates();
    return JSON.stringify(last) === JSON.stringify(expected);
  }, ms, `slots ${JSON.stringify(expected)}`).catch((e) => {
    throw new Error(`${e.message}; they show ${JSON.stringify(last)}`);
  });
}

/** Seconds the count-down shows, or null when there is none. */
async function countdownSeconds() {
  const text = await textOf(app, 'hands-free-countdown');
  if (text === null) return null;
  const m = /Starting in (\d+(?:\.\d)?) s/.exec(text);
  return m ? Number(m[1]) : null;
}

/** Whether the count-down's line shows whole: one line, nothing cut, above the buttons. */
async function countdownLayout() {
  return app.driver.executeScript(`
    const line = document.querySelector('[data-testid="hands-free-countdown"]');
    const text = line.querySelector('.ant-alert-message').getBoundingClientRect();
    const stop = line.querySelector('[data-testid="hands-free-stop"]').getBoundingClientRect();
    const buttons = document.querySelector('.burn-bottom-bar').getBoundingClientRect();
    return {
      fits: line.scrollWidth <= line.clientWidth && text.right <= stop.left + 0.5 && line.getBoundingClientRect().bottom <= buttons.top + 0.5,
      oneLine: text.height < 30,
    };`);
}

async function runCount() {
  return (await app.invoke('list_recent_runs', { limit: 20 })).length;
}

async function centralStarts() {
  const rows = await pg.sql('select run_id, board, started_by from burn_records order by recorded_at, board').catch(() => []);
  return rows.map(([run_id, board, started_by]) => ({ run_id, board: Number(board), started_by }));
}

before(async () => {
  pg = await startPostgres();
  app = await startApp({
    env: {
      QUARN_SIM_STEP_MS: '20',
      QUARN_TEST_PORT_LIST: portList,
      QUARN_STATION: 'e2e-hands-free',
      QUARN_RECORDS_ODBC: pg.connection,
    },
  });
});

after(async () => {
  if (app) await app.stop();
  if (pg) await pg.remove();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('hands-free: the boards plugged in start the run by themselves, once', async () => {
  await ui.burnPageReady(app);
  await choose(app, 'product-select', 'TVLM300');
  await choose(app, 'link-select', 'Serial');
  await ui.pasteImageText(app, sampleImages(app));
  await setBoardCount(app, 2);
  for (let i = 0; i < PORTS.length; i++) await typePort(app, i + 1, PORTS[i]);
  // The progress window listens before any tool prints.
  await openProgress(app, 2, 'en');
  await app.switchToLabel('main');

  const toggle = await app.driver.findElement(By.css('[data-testid="hands-free-switch"]'));
  await ui.click(app, await toggle.findElement(By.xpath('ancestor::label[1]')));
  await waitSlots(['empty', 'empty']);
  assert.equal(await textOf(app, 'hands-free-status'), 'Hands-free: waiting for every board to be connected.');

  // Both plugged in; one flickers during the count-down, which starts over.
  plug(PORTS);
  await waitSlots(['ready', 'ready']);
  await waitFor(async () => (await countdownSeconds()) !== null, 5000, 'the count-down');
  assert.deepEqual(await countdownLayout(), { fits: true, oneLine: true }, 'the count-down whole at 800 x 600');
  await sleep(1200);
  plug([PORTS[0]]);
  await waitSlots(['ready', 'empty']);
  assert.equal(await countdownSeconds(), null, 'no count-down while a slot is empty');
  plug(PORTS);
  await waitSlots(['ready', 'ready']);
  const restarted = await countdownSeconds();
  assert.ok(restarted !== null && restarted >= 1.0, `the count-down starts over: ${restarted} s left`);
  assert.equal(await runCount(), 0, 'nothing ran during the count-down');

  // It runs by itself, through the progress window, and the slots follow it.
  await app.switchToLabel('burn_logs', 15000);
  await waitSummary(app, /^Finished: 2 succeeded, 0 failed/);
  await app.switchToLabel('main');
  await waitSlots(['done', 'done']);
  await waitFor(async () => (await runCount()) === 1, 20000, 'the run recorded');

  // Left in: never a second run.
  await sleep(5000);
  assert.deepEqual(await slotStates(), ['done', 'done']);
  assert.equal(await countdownSeconds(), null);
  assert.equal(await runCount(), 1, 'boards left in are not flashed again');
});

test('hands-free: a board removed and put back is ready again; the run waits for the other one too', async () => {
  plug([PORTS[0]]);
  await waitSlots(['done', 'empty']);
  plug(PORTS);
  await waitSlots(['done', 'ready']);
  await sleep(3000);
  assert.equal(await runCount(), 1, 'board 1 still holds its flashed board');

  plug([PORTS[1]]);
  await waitSlots(['empty', 'ready']);
  plug(PORTS);
  await waitSlots(['ready', 'ready']);
  await waitFor(async () => (await runCount()) === 2, 30000, 'the second run');
  await waitSlots(['done', 'done'], 30000);
});

test('hands-free: every automatic start is recorded as such', async () => {
  const records = await waitFor(async () => {
    const found = await centralStarts();
    return found.length === 4 ? found : null;
  }, 60000, 'four records in the central database');
  assert.equal(new Set(records.map((r) => r.run_id)).size, 2, 'two runs');
  assert.deepEqual(records.map((r) => r.started_by), ['hands-free', 'hands-free', 'hands-free', 'hands-free']);
});

test('hands-free: a click cancels the count-down; Start then runs it, recorded as the operator\'s', async () => {
  plug([]);
  await waitSlots(['empty', 'empty']);
  plug(PORTS);
  await waitFor(async () => (await countdownSeconds()) !== null, 5000, 'the count-down');
  await ui.click(app, await app.driver.findElement(By.css('[data-testid="batch-input"]')));
  assert.equal(await countdownSeconds(), null);
  assert.equal(await textOf(app, 'hands-free-status'), 'Count-down cancelled: it starts again when a board is put in.');
  await sleep(3000);
  assert.equal(await runCount(), 2, 'a cancelled count-down starts nothing');
  assert.deepEqual(await slotStates(), ['ready', 'ready']);

  // The operator's own start: its boards must be removed before hands-free starts again.
  await ui.click(app, await app.driver.findElement(By.css('[data-testid="start-button"]')));
  await waitSlots(['done', 'done'], 30000);
  const records = await waitFor(async () => {
    const found = await centralStarts();
    return found.length === 6 ? found : null;
  }, 60000, 'six records in the central database');
  assert.deepEqual(records.slice(4).map((r) => r.started_by), ['operator', 'operator']);
  await sleep(3000);
  assert.equal(await runCount(), 3);
});
