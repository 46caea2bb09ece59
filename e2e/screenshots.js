#!/usr/bin/env node
// Photographs the real application window through the end-to-end harness, in English and
// Chinese: the burn page, the progress window during (elapsed times) and after (summary,
// report, retry) a simulated run of three boards with board 2 failing, the serial prompt
// before it, the settings page and the Line page over a PostgreSQL server started here.
// Writes docs/screenshots/NAME-LOCALE.png. The application runs as a user would: its home,
// working folder (where the logs go) and image folder under /home/operator.
// Run through scripts/screenshots, which builds nothing: stage first (scripts/build).
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { By, Key } = require('selenium-webdriver');
const { startApp, waitFor, sleep } = require('./lib/harness');
const { startPostgres } = require('./lib/postgres');
const { burnPageReady, navigate } = require('./tests/partitions-ui');
const { LANGUAGE_LABELS, eightSerialBoards } = require('./tests/firstrun-common');

const REPO = path.resolve(__dirname, '..');
const OUT = path.join(REPO, 'docs', 'screenshots');
const SIZE = { width: 800, height: 600 };
const BOARDS = 3;

const USER_HOME = '/home/operator';
const STATION = 'line-3-station-2';
const WORK_ORDER = 'WO-2027-0142';

/** A user's home with the application's folders and a copy of the sample images in it. */
function userProfile(stage) {
  if (fs.existsSync(USER_HOME)) throw new Error(`${USER_HOME} exists: the pictures need it fresh`);
  const profile = {
    root: USER_HOME,
    home: USER_HOME,
    config: path.join(USER_HOME, '.config'),
    data: path.join(USER_HOME, '.local', 'share'),
    cache: path.join(USER_HOME, '.cache'),
    work: path.join(USER_HOME, 'quarn'),
  };
  for (const dir of [profile.config, profile.data, profile.cache, profile.work]) fs.mkdirSync(dir, { recursive: true });
  const images = path.join(USER_HOME, 'Firmware', 'tvlm300-v2.4');
  fs.cpSync(path.join(stage, 'samples', 'images', 'tvlm300'), images, { recursive: true });
  return { profile, images };
}

function threeBoardRun(images) {
  const record = eightSerialBoards();
  record.batchNum = BOARDS;
  record.boardConfigs = record.boardConfigs.slice(0, BOARDS);
  record.activeConfigPanels = ['basic'];
  record.imgFiles = [{ path: images, name: path.basename(images) }];
  return record;
}

/** Two more stations of the line: one running, one silent for ten minutes. */
async function otherStations(pg) {
  await waitFor(async () => (await pg.sql("SELECT to_regclass('station_heartbeat') IS NOT NULL"))[0]?.[0] === 't', 60000, 'the line tables');
  const records = (station, from, count, failEvery, wo) => `INSERT INTO burn_records (record_id, run_id, station, board, port,
    board_ip, uid, storage, product, link_type, download_mode, storage_type, firmware_type, image_dir, app_version, result,
    last_error, started_at, finished_at, recorded_at, work_order, board_serial) SELECT '${station}-' || n, '${station}-run-' || (n / 4),
    '${station}', n % 4 + 1, '', '', md5('${station}' || n), 'emmc', 'TVLM300', '', '', '', '', '', '1.4.0',
    CASE WHEN n % ${failEvery} = 0 THEN 'failed' ELSE 'success' END, '', now() - (${count} - n) * interval '40 seconds' - interval '${from} minutes',
    now() - (${count} - n) * interval '40 seconds' - interval '${from} minutes' + interval '30 seconds', now(), '${wo}', 'SN-${station.slice(-1)}-' || n
    FROM generate_series(1, ${count}) AS n`;
  await pg.sql(records('line-3-station-1', 1, 120, 17, WORK_ORDER));
  await pg.sql(records('line-3-station-3', 10, 60, 6, 'WO-2027-0139'));
  await pg.sql(`INSERT INTO station_heartbeat (station, seen_at, waiting, app_version) VALUES
    ('line-3-station-1', now(), 0, '1.4.0'), ('line-3-station-3', now() - interval '10 minutes', 37, '1.4.0')`);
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
  const pg = await startPostgres();
  const stage = path.resolve(process.env.QUARN_STAGE || path.join(REPO, 'build', 'stage'));
  const { profile, images } = userProfile(stage);
  const app = await startApp({
    profile,
    env: { QUARN_SIM_STEP_MS: '250', QUARN_SIM_FAIL: '2', QUARN_STATION: STATION, QUARN_RECORDS_ODBC: pg.connection },
  });
  try {
    await app.switchToLabel('main', 30000);
    await app.driver.manage().window().setRect(SIZE);
    await app.driver.executeScript("localStorage.setItem('burn_config_v1', arguments[0]);", JSON.stringify(threeBoardRun(images)));
    await app.driver.executeScript(
      "localStorage.setItem('station_work_v1', arguments[0]);",
      JSON.stringify({ workOrder: WORK_ORDER, scanSerials: true, serials: {}, shiftStarts: ['06:00', '14:00', '22:00'] }),
    );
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
    // The serials, as a scanner types them: two scanned, the third slot asked.
    const scan = async (serial) => {
      const input = await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="serial-input"]')))[0], 15000, 'the serial prompt');
      await input.sendKeys(serial, Key.ENTER);
    };
    const stamp = locale === 'en' ? 'A' : 'B';
    await scan(`TV3-2701-${stamp}0481`);
    await scan(`TV3-2701-${stamp}0482`);
    await waitFor(() => app.driver.executeScript("return !!document.querySelector('[data-testid=serial-slot-3][data-asked]');"), 10000, 'slot 3 asked');
    await shoot(app, 'serial-prompt', locale);
    await scan(`TV3-2701-${stamp}0483`);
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

    await otherStations(pg);
    await navigate(app, 'line');
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid^="line-station-"]'))).length === 3, 60000, 'three stations on the Line page');
    await app.driver.executeScript("document.querySelector('[data-testid=\"line-station-line-3-station-1\"]').click();");
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="line-run"]'))).length > 0, 20000, 'its runs');
    await shoot(app, 'line-page', locale);
  } finally {
    await app.stop();
    await pg.remove();
    fs.rmSync(USER_HOME, { recursive: true, force: true });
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
