// Steps of the "run at a glance" and retry suites (not a test file itself), written so a
// screenshot script can reuse them to bring the windows into the same states: a run
// under way with elapsed times and a watchdog mark, a finished run with its summary, a
// retry that ended. Every step takes the app; the windows stay as the step leaves them.
'use strict';
const path = require('node:path');
const fs = require('node:fs');
const { By } = require('selenium-webdriver');
const { waitFor } = require('../lib/harness');
const ui = require('./partitions-ui');
const { choose, setBoardCount, typePort, textOf, waitText } = require('./page-actions');
const { openProgress } = require('./progress-common');

/** The sample image folder of the staged application. */
function sampleImages(app) {
  return path.join(app.stage, 'samples', 'images', 'k2');
}

/**
 * Chooses the progress watchdog on the settings page by its label ("10 s", "Off", ...),
 * once the main window shows `language` ("en": English texts, as a fresh profile has).
 */
async function setWatchdog(app, label, language = 'en') {
  await ui.burnPageReady(app);
  await waitText(app, language === 'en' ? 'Start Burn' : '开始升级', 30000);
  await ui.navigate(app, 'settings');
  await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="watchdog-select"]'))).length > 0, 10000, 'the watchdog select');
  await choose(app, 'watchdog-select', label);
  await ui.navigate(app, 'burn');
  await ui.burnPageReady(app);
}

/**
 * Sets up the burn page (the sample images; `count` boards on the default link, or a
 * serial link with `ports`), opens the progress window first when it is not open (so it
 * listens before the tool prints), presses "Start Burn" and leaves the progress window
 * current.
 */
async function startRun(app, { count, ports } = {}) {
  await ui.burnPageReady(app);
  if (ports) await choose(app, 'link-select', 'Serial+USB');
  await ui.pasteImageText(app, sampleImages(app));
  const n = ports ? ports.length : count;
  await setBoardCount(app, n);
  if (ports) for (let i = 0; i < ports.length; i++) await typePort(app, i + 1, ports[i]);
  if (!(await app.host('window.exists', { label: 'burn_logs' }))) {
    await openProgress(app, n, 'en');
    await app.switchToLabel('main');
  }
  const start = await app.driver.findElement(By.css('[data-testid="start-button"]'));
  await waitFor(() => start.isEnabled(), 20000, 'Start Burn to be enabled');
  await ui.click(app, start);
  await app.switchToLabel('burn_logs', 15000);
}

/** What the board rows show: [{status, elapsed, watchdog}] in row order. */
async function rows(app) {
  return app.driver.executeScript(`
    return [...document.querySelectorAll('.logs-board')].map((row) => {
      const id = row.getAttribute('data-testid');
      const text = (suffix) => {
        const e = row.querySelector('[data-testid="' + id + '-' + suffix + '"]');
        return e ? e.textContent.trim() : null;
      };
      return { state: row.getAttribute('data-status'), elapsed: text('elapsed'), watchdog: text('watchdog') };
    });`);
}

/** The summary bar: {text, outcome, colour, report} or null while there is none. */
async function summary(app) {
  return app.driver.executeScript(`
    const bar = document.querySelector('[data-testid="run-summary"]');
    if (!bar) return null;
    const report = bar.querySelector('[data-testid="run-report"]');
    return {
      text: bar.querySelector('[data-testid="run-summary-text"]').textContent,
      outcome: bar.getAttribute('data-outcome'),
      colour: getComputedStyle(bar).color,
      report: report ? report.textContent : null,
    };`);
}

/** Waits for the summary bar whose text matches `pattern`. */
async function waitSummary(app, pattern, ms = 60000) {
  let last = null;
  return waitFor(async () => {
    last = await summary(app);
    return last && pattern.test(last.text) ? last : null;
  }, ms, `a summary like ${pattern}`).catch((e) => {
    throw new Error(`${e.message}; the summary is ${JSON.stringify(last)}`);
  });
}

/** The burn reports in the application's log folder, oldest name first. */
function reports(app) {
  const dir = path.join(app.profile.work, 'logs');
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter((f) => /^burn-\d{8}-\d{6}(-\d+)?\.csv$/.test(f)).sort().map((f) => path.join(dir, f));
}

/** A report's rows as objects keyed by its header (fields here hold no commas or quotes). */
function readReport(file) {
  const bytes = fs.readFileSync(file);
  if (bytes[0] !== 0xef || bytes[1] !== 0xbb || bytes[2] !== 0xbf) throw new Error(`${file} has no byte-order mark`);
  const lines = bytes.subarray(3).toString('utf8').split('\r\n');
  if (lines.pop() !== '') throw new Error(`${file} does not end with CR LF`);
  const header = lines.shift().split(',');
  return lines.map((line) => Object.fromEntries(line.split(',').map((v, i) => [header[i], v])));
}

module.exports = { sampleImages, setWatchdog, startRun, rows, summary, waitSummary, reports, readReport, textOf };
