// Production mode on the real window with the simulated tool: an engineer saves the burn
// page as a recipe that requires a work order and locks the station to it; the product can
// no longer be changed and the settings page is gone; Start without a work order is
// refused, nothing started; one swapped file in the image folder makes Start refuse,
// naming the file, with nothing started; restored, the run goes; a wrong password keeps
// the station locked, also after a restart; the right one opens it again.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By, Key } = require('selenium-webdriver');
const { execFileSync } = require('node:child_process');
const { startApp, removeProfile, waitFor } = require('../lib/harness');
const ui = require('./partitions-ui');
const { textOf, typeInto, waitText } = require('./page-actions');
const { sampleImages, waitSummary } = require('./glance-steps');
const { openProgress } = require('./progress-common');

const ENV = { QUARN_SIM_STEP_MS: '5' };
const PASSWORD = 'line 7 engineer';
const WORK_ORDER = 'WO-2027-0105';
let app;
let profile;
let images;

before(async () => {
  app = await startApp({ env: ENV, keepProfile: true });
  profile = app.profile;
  images = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-recipe-images-'));
  fs.cpSync(sampleImages(app), images, { recursive: true });
});

after(async () => {
  if (app) await app.stop();
  if (profile) removeProfile(profile);
  if (images) fs.rmSync(images, { recursive: true, force: true });
});

const exists = async (selector) => (await app.driver.findElements(By.css(selector))).length > 0;
const navKeys = () =>
  app.driver.executeScript(
    "return [...document.querySelectorAll('.main-nav li[data-menu-id]')].map((e) => e.getAttribute('data-menu-id').replace(/^.*-/, ''));",
  );
const productDisabled = () =>
  app.driver.executeScript(
    "return document.querySelector('[data-testid=\"product-select\"]').closest('.ant-select').classList.contains('ant-select-disabled');",
  );

// A notification of an earlier step may still cover a button near the window's top
// right: such a click goes to the button itself.
async function clickId(id) {
  const element = await waitFor(async () => (await app.driver.findElements(By.css(`[data-testid="${id}"]`)))[0], 10000, id);
  try {
    await ui.click(app, element);
  } catch (e) {
    if (e.name !== 'ElementClickInterceptedError') throw e;
    await app.driver.executeScript('arguments[0].click();', element);
  }
}

/** Types into a field once it is drawn (a dialog's fields come a moment after its button). */
async function typeId(id, text) {
  await waitFor(async () => (await app.driver.findElements(By.css(`[data-testid="${id}"]`))).length > 0, 10000, id);
  await typeInto(app, id, text);
}

async function pressStart() {
  const start = await app.driver.findElement(By.css('[data-testid="start-button"]'));
  await waitFor(() => start.isEnabled(), 20000, 'Start Burn to be enabled');
  await ui.click(app, start);
}

test('an engineer saves the burn page as a recipe and locks the station to it', async () => {
  await ui.burnPageReady(app);
  await waitText(app, 'Start Burn', 30000);
  await ui.pasteImageText(app, images);
  await clickId('save-recipe');
  await typeId('recipe-name', 'K2 line 7');
  await typeId('recipe-author', 'Li Wei');
  await clickId('recipe-policy-require_work_order');
  await clickId('save-recipe-ok');
  const saved = await waitFor(async () => {
    const list = await app.invoke('list_recipes');
    return list.length === 1 ? list[0] : null;
  }, 20000, 'the saved recipe');
  assert.equal(saved.name, 'K2 line 7');
  assert.equal(saved.version, 1);
  const made = await app.invoke('get_recipe', { name: 'K2 line 7', version: 1 });
  assert.equal(made.policy.require_work_order, true);
  assert.equal(made.tool_args[made.tool_args.indexOf('-i') + 1], images);

  await ui.navigate(app, 'recipes');
  await clickId('recipe-lock');
  await typeId('lock-password', PASSWORD);
  await typeId('lock-password-again', PASSWORD);
  await clickId('lock-ok');

  await waitFor(exists.bind(null, '[data-testid="operator-banner"]'), 15000, 'the operator banner');
  assert.equal(await textOf(app, 'operator-recipe'), 'K2 line 7');
  assert.match(await textOf(app, 'operator-identity'), /^Image [0-9a-f]{12} · Tool [0-9a-f]{12}$/);
  assert.deepEqual(await navKeys(), ['burn', 'history', 'line']);
  assert.equal(await productDisabled(), true);
  assert.equal(await exists('[data-testid="reset-button"]'), false);
  assert.equal((await app.invoke('get_station_mode')).mode, 'operator');
});

test('the recipe requires a work order: Start without one starts nothing, the operator scans one', async () => {
  await pressStart();
  await waitText(app, 'This recipe needs a work order', 10000);
  assert.equal(await app.host('window.exists', { label: 'burn_logs' }), false);
  assert.deepEqual(await app.toolProcesses(), []);
  // A scanner types the order and presses Enter, on a locked station too.
  const field = await app.driver.findElement(By.css('[data-testid="work-order-input"]'));
  assert.equal(await field.isEnabled(), true);
  await field.sendKeys(WORK_ORDER, Key.ENTER);
});

test('one swapped file in the image folder: Start is refused naming it, nothing runs', async () => {
  const boot = path.join(images, 'boot.img');
  const original = fs.readFileSync(boot);
  const swapped = Buffer.from(original);
  swapped[0] ^= 0xff;
  fs.writeFileSync(boot, swapped);

  await pressStart();
  await waitFor(exists.bind(null, '[data-testid="guard-refused"]'), 30000, 'the refusal');
  const refusal = await textOf(app, 'guard-refused');
  assert.match(refusal, /Start refused/);
  assert.match(refusal, /The image differs: expected [0-9a-f]{12}, found [0-9a-f]{12}/);
  assert.match(refusal, /Changed files: boot\.img/);
  assert.equal(await app.host('window.exists', { label: 'burn_logs' }), false);
  assert.deepEqual(await app.toolProcesses(), []);
  assert.match(app.output().stderr, /\[recipes\] Start refused for recipe K2 line 7 v1: image .*changed: boot\.img/);

  // A page that skips the guard gets the same answer from run_quarn itself.
  const recipe = (await app.invoke('get_station_mode')).recipe;
  await assert.rejects(app.invoke('run_quarn', { args: recipe.tool_args, run: runContext('1') }),
    /run refused in operator mode: .*changed: boot\.img/);
  assert.deepEqual(await app.toolProcesses(), []);

  fs.writeFileSync(boot, original);
});

/** A run's context as a page sends it: one board, the work order scanned. */
function runContext(id) {
  return {
    run_id: `${id.repeat(8)}-2222-4333-8444-555555555555`, retry_of: null, started_by: 'operator',
    mode: 'operator', recipe: null, work_order: WORK_ORDER, boards: [{ board: 1, serial: '', rework: false }],
  };
}

/** What the station store's records say of the mode, recipe and work order, one line per kind. */
function storedRecipeColumns() {
  const store = path.join(profile.data, 'com.tavexa.quarn.gui', 'station_records.sqlite');
  return execFileSync('sqlite3', [store,
    'SELECT DISTINCT mode, recipe_name, recipe_version, recipe_digest, work_order FROM records'], {
    encoding: 'utf8',
  });
}

test('restored, the run goes and its records carry the recipe', async () => {
  // A page that adds a flag the recipe lacks is refused by run_quarn, nothing started.
  const recipe = (await app.invoke('get_station_mode')).recipe;
  await assert.rejects(app.invoke('run_quarn', { args: [...recipe.tool_args, '--erase_scrub'], run: runContext('2') }),
    /run refused in operator mode: --erase_scrub is not in the recipe/);
  assert.deepEqual(await app.toolProcesses(), []);
  await openProgress(app, 1, 'en');
  await app.switchToLabel('main');
  await pressStart();
  await app.switchToLabel('burn_logs', 15000);
  await waitSummary(app, /1 succeeded/);
  await app.switchToLabel('main');
  assert.equal(await exists('[data-testid="guard-refused"]'), false);
  assert.equal(storedRecipeColumns(), `operator|K2 line 7|1|${recipe.digest}|${WORK_ORDER}\n`);
});

test('a wrong password keeps the station locked', async () => {
  await app.switchToLabel('main');
  await clickId('leave-operator');
  await typeId('unlock-password', 'not the password');
  await clickId('unlock-ok');
  await waitFor(exists.bind(null, '[data-testid="unlock-message"]'), 10000, 'the wrong password message');
  assert.match(await textOf(app, 'unlock-message'), /Wrong password\. 4 tries left/);
  assert.equal((await app.invoke('get_station_mode')).mode, 'operator');
});

test('after a restart the station is still locked; the right password opens it', async () => {
  await app.stop();
  app = await startApp({ env: ENV, profile });
  await ui.burnPageReady(app);
  await waitFor(exists.bind(null, '[data-testid="operator-banner"]'), 15000, 'the operator banner after a restart');
  // The navigation is drawn once the station's mode has been read.
  await waitFor(async () => (await navKeys()).length > 0, 10000, 'the navigation after a restart');
  assert.deepEqual(await navKeys(), ['burn', 'history', 'line']);
  assert.equal(await productDisabled(), true);

  await clickId('leave-operator');
  await typeId('unlock-password', PASSWORD);
  await clickId('unlock-ok');
  await waitFor(async () => (await navKeys()).includes('settings'), 10000, 'the settings page back');
  assert.equal(await productDisabled(), false);
  assert.equal((await app.invoke('get_station_mode')).mode, 'engineer');
});
