// "Test connection" on the settings page against a real PostgreSQL server that checks
// passwords: a wrong password, an account without rights on the table and a server that is
// not there answer in red with the driver's text; the right password answers in green with
// the server's own description.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startApp, waitFor } = require('../lib/harness');
const { startPostgres } = require('../lib/postgres');
const ui = require('./partitions-ui');
const { byTestId, textOf, typeInto } = require('./page-actions');

let pg;
let app;

before(async () => {
  pg = await startPostgres();
  // The suite's own user keeps trust; every other role logs in with its password.
  const [[hba]] = await pg.sql('show hba_file');
  fs.writeFileSync(
    hba,
    'local all all trust\nhost all quarn 127.0.0.1/32 trust\nhost all all 127.0.0.1/32 scram-sha-256\n',
  );
  await pg.sql('select pg_reload_conf()');
  await pg.sql("create role station login password 'right'");
  await pg.sql("create role stranger login password 'right'");
  app = await startApp({ env: { QUARN_STATION: 'e2e-st-9' } });
});

after(async () => {
  if (app) await app.stop();
  if (pg) await pg.remove();
});

/** The outcome alert's kind (error, success) and text, once it is there. */
async function testOutcome() {
  return waitFor(
    () =>
      app.driver.executeScript(`
        const e = document.querySelector('[data-testid="records-test-outcome"]');
        if (!e) return null;
        return { kind: e.className.includes('ant-alert-error') ? 'error' : e.className.includes('ant-alert-success') ? 'success' : e.className, text: e.textContent };`),
    30000,
    'the outcome of Test connection',
  );
}

/** Types the connection and password, tests, and answers this test's own outcome. */
async function testWith(connection, password) {
  const previous = await textOf(app, 'records-test-outcome');
  await typeInto(app, 'records-connection', connection);
  await typeInto(app, 'records-password', password);
  await (await byTestId(app, 'records-test')).click();
  await waitFor(async () => {
    const now = await textOf(app, 'records-test-outcome');
    return now !== null && now !== previous;
  }, 30000, `the outcome for ${connection}`);
  return testOutcome();
}

test('Test connection is red with the driver\'s text unless the login and the table answered', async () => {
  await ui.navigate(app, 'settings');
  await waitFor(async () => (await textOf(app, 'records-status')) === 'Central records: off', 15000, 'the records state');
  const line = pg.connection.replace('Uid=quarn;', 'Uid=station;');

  // The first test creates the table as the owner; then the station may only insert and read.
  const created = await testWith(pg.connection, '');
  assert.equal(created.kind, 'success', created.text);
  await pg.sql('grant select, insert on burn_records to station');

  const cases = [
    { name: 'a wrong password', connection: line, password: 'WRONG', kind: 'error', text: /^Connection failed: .*password authentication failed for user "station"/s },
    { name: 'an account without rights on the table', connection: pg.connection.replace('Uid=quarn;', 'Uid=stranger;'), password: 'right', kind: 'error', text: /^Connection failed: .*permission denied for table burn_records/s },
    { name: 'a server that is not there', connection: line.replace(/Port=\d+/, 'Port=1'), password: 'right', kind: 'error', text: /^Connection failed: .*Connection refused/s },
    { name: 'the right password', connection: line, password: 'right', kind: 'success', text: /^The server answered: PostgreSQL \d+/ },
  ];
  for (const c of cases) {
    const outcome = await testWith(c.connection, c.password);
    assert.equal(outcome.kind, c.kind, `${c.name}: ${outcome.text}`);
    assert.match(outcome.text, c.text, c.name);
  }
});
