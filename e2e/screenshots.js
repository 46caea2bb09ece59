#!/usr/bin/env node
// Photographs the real application window through the end-to-end harness, in English and
// Chinese: the burn page, the progress window during (elapsed times) and after (summary,
// report, retry) a simulated run of three boards with board 2 failing, and the settings page. Writes docs/screenshots/NAME-LOCALE.png.
// Run through scripts/screenshots, which builds nothing: stage first (scripts/build).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { By } = require('selenium-webdriver');
const { startApp, waitFor, sleep } = require('./lib/harness');
const { burnPageReady, navigate } = require('./tests/partitions-ui');
const { LANGUAGE_LABELS, eightSerialBoards } = require('./tests/firstrun-common');

const REPO = path.resolve(__dirname, '..');
const OUT = path.join(REPO, 'docs', 'screenshots');
const SIZE = { width: 800, height: 600 };
const BOARDS = 3;

function threeBoardRun(stage) {
  const record = eightSerialBoards();
  record.batchNum = BOARDS;
  record.boardConfigs = record.boardConfigs.slice(0, BOARDS);
  record.activeConfigPanels = ['basic'];
  record.imgFiles = [{ path: path.join(stage, 'samples', 'images', 'tvlm300'), name: 'tvlm300' }];
  return record;
}

async function shoot(app, name, locale) {
  await sleep(400); // let animations settle
  const file = path.join(OUT, `${name}-${locale}.png`);
  await app.screenshot(file);
  console.log(`screenshots: ${path.relative(REPO, file)}`);
}

/** Percentages on the progress window's board rows. */
async function progress(app) {
  return app.driver.executeScript(
    "return [...document.querySelectorAll('.logs-board .ant-progress-text')].map((e) => parseInt(e.textContent, 10) || 0);",
  );
}

async function photograph(locale) {
  const app = await startApp({ env: { QUARN_SIM_STEP_MS: '250', QUARN_SIM_FAIL: '2' } });
  try {
    await app.switchToLabel('main', 30000);
    await app.driver.manage().window().setRect(SIZE);
    await app.driver.executeScript("localStorage.setItem('burn_config_v1', arguments[0]);", JSON.stringify(threeBoardRun(app.stage)));
    // The language as stored by an earlier choice, so no language menu is in the pictures.
    await app.invoke('save_language', { lang: locale });
    await app.driver.executeScript('location.reload();');
    await burnPageReady(app);
    await waitFor(async () => (await app.driver.executeScript(
      'return document.querySelector("[data-testid=language-switcher]")?.textContent ?? "";')).includes(LANGUAGE_LABELS[locale]),
    10000, `the ${locale} texts`);
    // Everything loaded: the version, the flag image, the option labels of the configuration.
    await waitFor(() => app.driver.executeScript(`
      const flag = document.querySelector('[data-testid=language-switcher] img.language-flag');
      const link = document.querySelector('[data-testid=link-select] .ant-select-selection-item');
      return /v\\d/.test(document.querySelector('.main-version')?.textContent ?? '') &&
        !!flag && flag.complete && flag.naturalWidth > 0 && link?.textContent === 'Serial';`), 20000, 'the burn page to load');
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid^="baudrate-"]'))).length === BOARDS, 10000, 'the boards');
    await shoot(app, 'burn-page', locale);

    await app.driver.findElement(By.css('[data-testid="start-button"]')).click();
    await app.switchToLabel('burn_logs', 30000);
    await app.driver.manage().window().setRect(SIZE);
    await waitFor(async () => (await progress(app)).some((p) => p >= 40), 60000, 'the run to be under way');
    await shoot(app, 'progress-running', locale);
    // The end of the run: its summary, with the burn report named, and "Retry failed boards".
    await waitFor(
      () => app.driver.executeScript(
        "return !!document.querySelector('[data-testid=run-summary] [data-testid=run-report]') && !!document.querySelector('[data-testid=retry-failed]');",
      ),
      120000,
      'the summary of the run',
    );
    await shoot(app, 'progress-finished', locale);

    await app.switchToLabel('main');
    await navigate(app, 'settings');
    await waitFor(async () => (await app.driver.findElements(By.css('.ant-card'))).length > 0, 10000, 'the settings page');
    await shoot(app, 'settings-page', locale);
  } finally {
    await app.stop();
  }
}

async function main() {
  fs.mkdirSync(OUT, { recursive: true });
  for (const locale of ['en', 'zh-CN']) await photograph(locale);
  // Smaller files when optipng is at hand; the pictures are the same either way.
  try {
    execFileSync('optipng', ['-quiet', '-o2', ...fs.readdirSync(OUT).filter((f) => f.endsWith('.png')).map((f) => path.join(OUT, f))]);
  } catch (e) {
    if (e.code !== 'ENOENT') throw e;
    console.log('screenshots: optipng not found, pictures left unoptimised');
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
