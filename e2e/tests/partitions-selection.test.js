// Partition and area selection on the real burn page, with the simulated tool and the
// sample image directories of the stage.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { startApp, waitFor } = require('../lib/harness');
const ui = require('./partitions-ui');

let app;
let k2Images;

before(async () => {
  app = await startApp({ env: { QUARN_SIM_STEP_MS: '5' } });
  k2Images = path.join(app.stage, 'samples', 'images', 'k2');
  assert.ok(fs.existsSync(k2Images), `${k2Images} is not staged`);
  await ui.burnPageReady(app);
  await ui.openAdvanced(app);
});

after(async () => {
  if (app) await app.stop();
});

test('K2 with the sample images: partitions with an image to burn, those with a file-system type to back up', async () => {
  // Typed key by key: every keystroke starts a load, only the last text's answer counts.
  await ui.typeImageText(app, k2Images);
  await ui.toggleOption(app, 'burnSpecifiedPartition');
  // gpt and userdata are never offered; vendor has no image file.
  await ui.waitOffered(app, 'burnPartitions', ['bootloader', 'env', 'boot', 'system']);

  await ui.toggleOption(app, 'partBackup');
  // A partition without fs_type arrives as "null", which counts as a type.
  await ui.waitOffered(app, 'backupPartitions', ['bootloader', 'env', 'boot', 'system', 'vendor']);
  assert.deepEqual(await ui.offered(app, 'burnPartitions'), [], 'the exclusive options both show their group');
});

test('two partitions ticked for backup go to --backup_part in tick order', async () => {
  await ui.tick(app, 'backupPartitions', 'system');
  await ui.tick(app, 'backupPartitions', 'boot');
  assert.deepEqual((await ui.storedSettings(app)).backupPartList, ['system', 'boot']);

  const argv = await ui.startAndReadArgv(app);
  assert.equal(ui.flagValue(argv, '-p'), 'K2');
  assert.equal(ui.flagValue(argv, '-i'), k2Images);
  assert.equal(ui.flagValue(argv, '--backup_part'), 'system,boot');
  assert.equal(argv.includes('--select_part'), false);
});

test('a TVLM product with storage ufs offers miniboot_flash, miniboot_ufs and ufs; backup hides miniboot_ufs', async () => {
  await ui.choose(app, 'product-select', 'TVLM800');
  await ui.choose(app, 'storage-select', 'Ufs');
  // The product change cleared every advanced option.
  await ui.toggleOption(app, 'burnSpecifiedDisk');
  await ui.waitOffered(app, 'burnAreas', ['miniboot_flash', 'miniboot_ufs', 'ufs']);
  await ui.tick(app, 'burnAreas', 'ufs');
  await ui.tick(app, 'burnAreas', 'miniboot_ufs');
  assert.deepEqual((await ui.storedSettings(app)).specifiedDiskList, ['miniboot_ufs', 'ufs']);

  await ui.toggleOption(app, 'backupSpecifiedDisk');
  await ui.waitOffered(app, 'backupAreas', ['miniboot_flash', 'ufs']);
  const argv = await ui.startAndReadArgv(app);
  const at = argv.indexOf('--select_part');
  assert.deepEqual(argv.slice(at, at + 3), ['--select_part', 'ufs', '--fetch_part']);
  assert.equal(ui.flagValue(argv, '--storage_type'), 'ufs');
});

test('TVLM300 reads the description in img_packages below the chosen directory', async () => {
  await ui.choose(app, 'product-select', 'TVLM300');
  await ui.pasteImageText(app, path.join(app.stage, 'samples', 'images', 'tvlm300'));
  await ui.toggleOption(app, 'burnSpecifiedPartition');
  // eMMC first, then NAND; a name in both sections is offered twice.
  await ui.waitOffered(app, 'burnPartitions', ['miniboot', 'kernel', 'rootfs', 'miniboot', 'kernel', 'rootfs']);
  await ui.tick(app, 'burnPartitions', 'rootfs');
  await ui.tick(app, 'burnPartitions', 'kernel');
  assert.deepEqual((await ui.storedSettings(app)).specifiedPartitionList, ['kernel', 'rootfs']);
});

test('a directory without a partition description shows the warning notification', async () => {
  const empty = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-e2e-no-gpt-'));
  try {
    // K2 reads the directory itself (TVLM300/800 would look in img_packages below it).
    await ui.choose(app, 'product-select', 'K2');
    await ui.pasteImageText(app, empty);
    const expected = `Load partitions failed: Error: No gpt.json file found under directory: ${empty}`;
    const notice = await waitFor(async () => {
      for (const n of await app.driver.findElements(By.css('.ant-notification-notice-warning'))) {
        if ((await n.getText()).includes(expected)) return n;
      }
      return null;
    }, 10000, 'the warning notification');
    assert.ok(notice);
    assert.equal((await app.driver.findElements(By.css('.ant-notification-notice'))).length, 1);
  } finally {
    fs.rmSync(empty, { recursive: true, force: true });
  }
});

test('the image identity arriving under the field moves nothing below it', async () => {
  await ui.choose(app, 'product-select', 'K2');
  await ui.pasteImageText(app, '');
  // After every change of the page: where the advanced options (below the image field) stand in the form.
  await app.driver.executeScript(`
    const form = document.querySelector('.burn-form');
    const options = document.querySelector('.burn-advanced');
    const at = () => Math.round(options.getBoundingClientRect().top - form.getBoundingClientRect().top + form.scrollTop);
    window.__optionsAt = [at()];
    window.__optionsWatch = new MutationObserver(() => {
      const now = at();
      if (now !== window.__optionsAt[window.__optionsAt.length - 1]) window.__optionsAt.push(now);
    });
    window.__optionsWatch.observe(form, { subtree: true, childList: true, attributes: true, characterData: true });`);
  await ui.pasteImageText(app, k2Images);
  await waitFor(async () => {
    const line = await app.driver.findElements(By.css('[data-testid="image-identity"][data-state="ready"]'));
    return line.length > 0;
  }, 30000, 'the image identity');
  const positions = await app.driver.executeScript('window.__optionsWatch.disconnect(); return window.__optionsAt;');
  assert.equal(positions.length, 1, `the advanced options stood at ${JSON.stringify(positions)}`);
});
