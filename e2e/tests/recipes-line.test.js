// Recipes across a line: two application instances on one PostgreSQL server. The first
// publishes a recipe from its Recipes page; the second lists the line's recipes, chooses it,
// and holds the same recipe with the same digest, ready to be locked.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { startApp, waitFor } = require('../lib/harness');
const { startPostgres } = require('../lib/postgres');
const ui = require('./partitions-ui');
const { sampleImages } = require('./glance-steps');

let pg;
let first;
let second;
let images;

before(async () => {
  pg = await startPostgres();
  first = await startApp({ env: { QUARN_STATION: 'line-1', QUARN_RECORDS_ODBC: pg.connection } });
  second = await startApp({ env: { QUARN_STATION: 'line-2', QUARN_RECORDS_ODBC: pg.connection } });
  images = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-recipe-line-'));
  fs.cpSync(sampleImages(first), images, { recursive: true });
});

after(async () => {
  for (const app of [first, second]) if (app) await app.stop();
  if (pg) await pg.remove();
  if (images) fs.rmSync(images, { recursive: true, force: true });
});

async function clickId(app, id) {
  const element = await waitFor(async () => (await app.driver.findElements(By.css(`[data-testid="${id}"]`)))[0], 15000, id);
  try {
    await ui.click(app, element);
  } catch (e) {
    if (e.name !== 'ElementClickInterceptedError') throw e;
    await app.driver.executeScript('arguments[0].click();', element);
  }
}

test('a recipe published on one station is chosen on another with the same digest', async () => {
  const settings = {
    productType: 'K2', linkType: 'usb', dlMode: 'fastboot', storageType: 'emmc', firmwareType: 'secure',
    imgFiles: [{ path: images }], batchNum: 1,
  };
  const toolArgs = ['-V', 'info', '-p', 'K2', '-l', 'usb', '-d', 'fastboot', '--storage_type', 'emmc',
    '--security_type', 'secure', '-i', images, '--batch_num', '1'];
  await ui.burnPageReady(first);
  const made = await first.invoke('save_recipe', { settings, toolArgs, name: 'K2 line', author: 'Li Wei', policy: { allow_port_changes: true } });
  await ui.navigate(first, 'recipes');
  await clickId(first, 'recipe-publish');
  const rows = await waitFor(async () => {
    const found = await pg.sql("select name, version, digest, station from recipes").catch(() => []);
    return found.length === 1 ? found : null;
  }, 20000, 'the published recipe in the central database');
  assert.deepEqual(rows[0], ['K2 line', '1', made.digest, 'line-1']);

  await ui.burnPageReady(second);
  await ui.navigate(second, 'recipes');
  await clickId(second, 'recipes-published');
  await clickId(second, 'recipe-choose');
  const chosen = await waitFor(async () => {
    const list = await second.invoke('list_recipes');
    return list.length === 1 ? list[0] : null;
  }, 20000, 'the chosen recipe on the second station');
  assert.equal(chosen.digest, made.digest);
  assert.deepEqual(await second.invoke('get_recipe', { name: 'K2 line', version: 1 }), made);
});
