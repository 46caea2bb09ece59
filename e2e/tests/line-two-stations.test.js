// The Line page across two stations: two application instances, each its own station, on one
// PostgreSQL server. Each burns one board; the first station's Line page lists both online
// with their shift counts. The second is closed and its last heartbeat made older than the
// two minutes a station stays online; at the page's next reading it shows offline, the
// first still online.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startApp, waitFor } = require('../lib/harness');
const { startPostgres } = require('../lib/postgres');
const ui = require('./partitions-ui');
const { startRun, waitSummary } = require('./glance-steps');

const A = 'e2e-line-a';
const B = 'e2e-line-b';
let pg;
let first;
let second;

function station(name) {
  return { QUARN_SIM_STEP_MS: '40', QUARN_STATION: name, QUARN_RECORDS_ODBC: pg.connection };
}

before(async () => {
  pg = await startPostgres();
  first = await startApp({ env: station(A) });
  second = await startApp({ env: station(B) });
});

after(async () => {
  for (const app of [first, second]) if (app) await app.stop();
  if (pg) await pg.remove();
});

/** A station's row on the Line page: its online tag and its passed and failed counts, or null. */
async function lineRow(app, name) {
  return app.driver.executeScript(
    `const row = document.querySelector('[data-testid="line-station-' + arguments[0] + '"]');
     if (!row) return null;
     const cells = [...row.querySelectorAll('td')].map((td) => td.textContent.trim());
     const tag = row.querySelector('[data-testid="line-online"], [data-testid="line-offline"]');
     return { state: tag ? tag.getAttribute('data-testid') : null, passed: cells[4], failed: cells[5] };`,
    name,
  );
}

async function burnOne(app) {
  await startRun(app, { count: 1 });
  await waitSummary(app, /1 succeeded, 0 failed/);
  await app.switchToLabel('main');
}

test('the Line page lists both stations online, then the closed one offline', async () => {
  await burnOne(first);
  await burnOne(second);
  await waitFor(async () => {
    const rows = await pg.sql('SELECT station FROM burn_records').catch(() => []);
    return rows.length === 2;
  }, 30000, 'both records in the central database');

  await ui.navigate(first, 'line');
  const online = { state: 'line-online', passed: '1', failed: '0' };
  let rows = {};
  await waitFor(async () => {
    rows = { [A]: await lineRow(first, A), [B]: await lineRow(first, B) };
    return rows[A]?.passed === '1' && rows[B]?.passed === '1';
  }, 40000, 'both stations with their counts on the Line page').catch((e) => {
    throw new Error(`${e.message}; the rows are ${JSON.stringify(rows)}`);
  });
  assert.deepEqual(rows, { [A]: online, [B]: online });

  await second.stop();
  second = null;
  await pg.sql(`UPDATE station_heartbeat SET seen_at = now() - interval '3 minutes' WHERE station = '${B}'`);
  // The page reads the line again every 10 s.
  await waitFor(async () => {
    rows = { [A]: await lineRow(first, A), [B]: await lineRow(first, B) };
    return rows[B]?.state === 'line-offline';
  }, 30000, 'the closed station offline').catch((e) => {
    throw new Error(`${e.message}; the rows are ${JSON.stringify(rows)}`);
  });
  assert.deepEqual(rows, { [A]: online, [B]: { ...online, state: 'line-offline' } });
});
