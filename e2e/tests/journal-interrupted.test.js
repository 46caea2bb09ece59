// The run journal in the real window: the application is killed (SIGKILL) while a run
// writes; started again, the burn page names the slot that had no result until the
// operator acknowledges it, and the run's records reach a real PostgreSQL server, the
// interrupted board marked `interrupted` and the boards that had finished with their
// results.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { By } = require('selenium-webdriver');
const { startApp, waitFor, processAlive } = require('../lib/harness');
const { startPostgres } = require('../lib/postgres');
const ui = require('./partitions-ui');
const { startRun } = require('./glance-steps');

const STATION = 'e2e-journal-3';
let pg;
let profile;
const apps = [];

// Board 2 stops half-way for a minute: boards 1 and 3 finish, board 2 is being written.
const env = () => ({
  QUARN_SIM_STEP_MS: '20',
  QUARN_SIM_STALL: '2',
  QUARN_SIM_STALL_S: '60',
  QUARN_STATION: STATION,
  QUARN_RECORDS_ODBC: pg.connection,
});

before(async () => {
  pg = await startPostgres();
});

after(async () => {
  for (const app of apps) await app.stop();
  if (profile) require('../lib/harness').removeProfile(profile);
  if (pg) await pg.remove();
});

async function centralRows() {
  const found = await pg
    .sql(`select board, state, result, uid, exit_code from burn_records where station = '${STATION}' order by board`)
    .catch(() => []);
  return found.map(([board, state, result, uid, exit_code]) => ({ board: Number(board), state, result, uid, exit_code }));
}

test('an application killed mid-run: the next start names the interrupted slot, the central database has the run', async () => {
  const first = await startApp({ env: env(), keepProfile: true });
  apps.push(first);
  profile = first.profile;
  await startRun(first, { count: 3 });
  // Boards 1 and 3 have their results in the station's records; board 2 is still written.
  await waitFor(async () => {
    const [run] = await first.invoke('list_recent_runs', { limit: 1 });
    return run && run.succeeded === 2 && run.unfinished === 1 ? run : null;
  }, 60000, 'two boards recorded while the third runs');
  assert.deepEqual(await centralRows(), [], 'nothing is uploaded while the run is on');

  const pid = first.pid();
  process.kill(pid, 'SIGKILL');
  await waitFor(() => !processAlive(pid), 10000, 'the application to end');
  // The tool ends with the application that started it.
  await waitFor(() => first.toolProcesses().length === 0, 10000, 'the tool to end');
  await first.stop();

  const next = await startApp({ env: env(), profile });
  apps.push(next);
  await next.switchToLabel('main');
  await ui.burnPageReady(next);
  const notice = await waitFor(async () => {
    const found = await next.driver.findElements(By.css('[data-testid="interrupted-runs"]'));
    return found.length > 0 ? found[0].getText() : null;
  }, 30000, 'the interrupted runs notice');
  assert.match(notice, /A run was interrupted/);
  assert.match(notice, /Slots 2 have no result/);

  const rows = await waitFor(async () => {
    const found = await centralRows();
    return found.length === 3 ? found : null;
  }, 60000, 'the run in the central database');
  assert.deepEqual(
    rows.map((r) => [r.board, r.state, r.result]),
    [
      [1, 'finished', 'success'],
      [2, 'interrupted', 'unfinished'],
      [3, 'finished', 'success'],
    ],
  );
  assert.match(rows[0].uid, /^[0-9a-f]{8}$/);

  // Acknowledged, the notice goes and stays gone.
  await ui.click(next, await next.driver.findElement(By.css('[data-testid="interrupted-runs"] button')));
  await waitFor(async () => (await next.driver.findElements(By.css('[data-testid="interrupted-runs"]'))).length === 0, 10000, 'the notice to go');
  assert.deepEqual(await next.invoke('get_interrupted_runs', {}), []);
});
