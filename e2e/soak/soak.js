#!/usr/bin/env node
// A station's shift without a restart: runs of three serial boards through the real
// window, over and over, with the memory of every process measured as it goes.
//
//   node e2e/soak/soak.js [runs] [--every N] [--warmup N] [--csv FILE] [--step-ms N]
//                         [--close-every N]  (the progress window closed every N runs; 0: never)
//
// Each run presses "Start Burn" with the simulated tool at short steps. Every other run
// gives board 2 a new port, and the simulator fails a board once per new port, so about
// half the runs are followed by "Retry failed boards (1)". "Clear Logs" follows every
// run. Among them: a run whose tool hangs (ended with "Stop"), a run
// stopped half-way with "Stop", and now and then the progress window closed (it opens
// again with the next run). Every N runs it prints the PSS of each process by role,
// the log entries the progress window holds, the elements of each page and the
// JavaScript heap where the engine tells it; at the end the growth per 100 runs after
// the warm-up. It exits non-zero when the application crashed or a step hung.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { startApp, waitFor, sleep } = require('../lib/harness');
const ui = require('../tests/partitions-ui');
const { choose, setBoardCount, typePort } = require('../tests/page-actions');
const { sampleImages, waitSummary } = require('../tests/glance-steps');
const { TITLE } = require('../tests/progress-common');
const { memoryByRole, ROLES } = require('./memory');
const { growthPer100, growthPer100WithinProcess } = require('./growth');

function parseArgs(argv) {
  const options = { runs: 100, every: 10, warmup: null, csv: null, stepMs: 5, closeEvery: 25 };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === '--every') options.every = Number(value());
    else if (a === '--warmup') options.warmup = Number(value());
    else if (a === '--csv') options.csv = value();
    else if (a === '--step-ms') options.stepMs = Number(value());
    else if (a === '--close-every') options.closeEvery = Number(value());
    else if (/^\d+$/.test(a)) options.runs = Number(a);
    else throw new Error(`unknown argument ${a}`);
  }
  if (!(options.runs > 0) || !(options.every > 0)) throw new Error('runs and --every must be positive');
  // Growth is read after the first 50 runs, or after the first half of a short soak.
  if (options.warmup === null) options.warmup = Math.min(50, Math.floor(options.runs / 2));
  return options;
}

/**
 * A copy of the staged layout whose `quarn` reads, before each start, the scenario of
 * that one run from a control file (empty: an ordinary run). The simulator itself is
 * started under the name `quarn`, so "Stop" (which ends the tool by name) reaches it.
 */
function makeSoakStage(stage, root) {
  const dir = path.join(root, 'stage');
  fs.mkdirSync(path.join(dir, 'sim'), { recursive: true });
  for (const name of fs.readdirSync(stage)) {
    if (name === 'quarn') continue;
    const from = path.join(stage, name);
    // The executables are copied: the tool is looked for beside the real path.
    if (fs.statSync(from).isFile()) fs.copyFileSync(from, path.join(dir, name));
    else fs.symlinkSync(from, path.join(dir, name));
    fs.chmodSync(path.join(dir, name), fs.statSync(from).mode);
  }
  fs.copyFileSync(path.join(stage, 'quarn'), path.join(dir, 'sim', 'quarn'));
  fs.chmodSync(path.join(dir, 'sim', 'quarn'), 0o755);
  const control = path.join(root, 'next-run.env');
  fs.writeFileSync(control, '');
  fs.writeFileSync(
    path.join(dir, 'quarn'),
    `#!/bin/sh\nset -a\n. "${control}"\nset +a\nexec "$(dirname "$0")/sim/quarn" "$@"\n`,
    { mode: 0o755 },
  );
  return { dir, control };
}

const css = (selector) => By.css(selector);

async function clickTestId(app, id) {
  const element = await waitFor(async () => (await app.driver.findElements(css(`[data-testid="${id}"]`)))[0], 10000, id);
  await ui.click(app, element);
}

async function startButtonEnabled(app) {
  await app.switchToLabel('main', 30000);
  return (await app.driver.findElement(css('[data-testid="start-button"]'))).isEnabled();
}

async function waitStartEnabled(app, ms = 60000) {
  await waitFor(() => startButtonEnabled(app), ms, 'Start Burn to be enabled again');
}

/** Entries the progress window holds, and the rows it has drawn. */
async function logCounts(app) {
  return app.driver.executeScript(`
    const area = document.querySelector('.logs-area');
    return area ? { total: Number(area.dataset.total), drawn: document.querySelectorAll('.logs-entry').length } : null;`);
}

/** Elements in the page and its JavaScript heap when the engine tells it (null: it does not). */
async function pageFigures(app) {
  return app.driver.executeScript(`
    const memory = performance.memory;
    return {
      nodes: document.getElementsByTagName('*').length,
      heap: memory && memory.usedJSHeapSize ? memory.usedJSHeapSize : null,
    };`);
}

async function clearLogs(app) {
  await app.switchToLabel('burn_logs', 15000);
  await clickTestId(app, 'clear-logs');
  // A report line may follow the clear; nothing else stays.
  await waitFor(async () => {
    const counts = await logCounts(app);
    return counts && counts.total <= 1;
  }, 10000, 'the log to be cleared');
}

/** Presses "Start Burn" and waits for the progress window to show the run's summary. */
async function pressStart(app) {
  await waitStartEnabled(app);
  await ui.click(app, await app.driver.findElement(css('[data-testid="start-button"]')));
  await app.switchToLabel('burn_logs', 30000);
}

async function ordinaryRun(app, counters) {
  await pressStart(app);
  await waitSummary(app, /^Finished: /);
  const retry = await app.driver.findElements(css('[data-testid="retry-failed"]'));
  if (retry.length > 0) {
    counters.retries++;
    await ui.click(app, retry[0]);
    await waitSummary(app, /^Finished: 3 succeeded, 0 failed/);
  }
  await waitStartEnabled(app);
}

/** A run whose tool stops printing, or stalls: ended with the window's Stop. */
async function stoppedRun(app, scenario, control) {
  fs.writeFileSync(control, scenario);
  try {
    await pressStart(app);
    await waitFor(() => app.toolProcesses().length > 0, 15000, 'the tool to start');
    // Some output first, so the stop lands in a run under way.
    await waitFor(async () => ((await logCounts(app)) || { total: 0 }).total > 3, 15000, 'the tool to print');
  } finally {
    fs.writeFileSync(control, '');
  }
  await clickTestId(app, 'stop');
  await waitFor(() => app.toolProcesses().length === 0, 15000, 'the tool to end');
  await waitSummary(app, /^Finished: /);
  await waitStartEnabled(app);
}

async function closeProgressWindow(app) {
  await app.switchToLabel('main', 30000);
  app.wmClose(TITLE);
  await waitFor(async () => !(await app.host('window.exists', { label: 'burn_logs' })), 15000, 'the progress window to close');
}

async function setUpBurnPage(app, ports) {
  await ui.burnPageReady(app);
  await choose(app, 'link-select', 'Serial+USB');
  await ui.pasteImageText(app, sampleImages(app));
  await setBoardCount(app, ports.length);
  for (let i = 0; i < ports.length; i++) await typePort(app, i + 1, ports[i]);
}

async function measure(app, run, counters) {
  // Let the pages settle after the clear before reading.
  await sleep(1000);
  const figures = { run, retries: counters.retries };
  await app.switchToLabel('main', 30000);
  const main = await pageFigures(app);
  let progress = null;
  let log = null;
  if (await app.host('window.exists', { label: 'burn_logs' })) {
    await app.switchToLabel('burn_logs', 15000);
    progress = await pageFigures(app);
    log = await logCounts(app);
  }
  const { totals: memory, privateTotals: own, pids } = memoryByRole(app.ownProcesses(), app.pid(), !!progress);
  return { ...figures, memory, own, pids, main, progress, log };
}

const mib = (kib) => (kib / 1024).toFixed(1);

function printSample(sample) {
  const memory = ROLES.map((role) => `${role} ${sample.memory[role] === undefined ? '-' : mib(sample.memory[role])}`).join('  ');
  const total = Object.values(sample.memory).reduce((a, b) => a + b, 0);
  const own = ROLES.filter((role) => sample.own[role] !== undefined).map((role) => `${role} ${mib(sample.own[role])}`).join('  ');
  const heap = (page) => (page && page.heap !== null ? `${(page.heap / 1048576).toFixed(1)} MiB` : 'n/a');
  console.log(
    `run ${String(sample.run).padStart(4)} | PSS MiB: ${memory}  total ${mib(total)} | private MiB: ${own} | ` +
      `log entries ${sample.log ? sample.log.total : '-'} (drawn ${sample.log ? sample.log.drawn : '-'}) | ` +
      `elements main ${sample.main.nodes} progress ${sample.progress ? sample.progress.nodes : '-'} | ` +
      `JS heap main ${heap(sample.main)} progress ${heap(sample.progress)} | retries ${sample.retries}`,
  );
}

function writeCsv(file, samples) {
  const header = ['run', 'retries', ...ROLES.map((r) => `${r}_pss_kib`), ...ROLES.map((r) => `${r}_private_kib`), 'log_entries', 'main_elements', 'progress_elements'];
  const lines = samples.map((s) =>
    [s.run, s.retries, ...ROLES.map((r) => s.memory[r] ?? ''), ...ROLES.map((r) => s.own[r] ?? ''), s.log ? s.log.total : '', s.main.nodes, s.progress ? s.progress.nodes : ''].join(','),
  );
  fs.writeFileSync(file, `${[header.join(','), ...lines].join('\n')}\n`);
}

// Two figures per role: over the whole soak (what a station carries), and while one
// process lives (a progress window closed now and then gets a new process, which hides
// its growth from the first figure).
function printGrowth(samples, warmup, figure) {
  const after = samples.filter((s) => s.run > warmup);
  if (after.length < 2) {
    console.log(`growth: too few samples after the warm-up of ${warmup} runs`);
    return;
  }
  const mibText = (kib) => (kib === null ? '-' : (kib / 1024).toFixed(2)).padStart(8);
  console.log(`growth of ${figure} per 100 runs after run ${warmup} (${after.length} samples, least squares), MiB:`);
  const of = (s) => (figure === 'PSS' ? s.memory : s.own);
  console.log(`  ${'role'.padEnd(14)} ${'overall'.padStart(8)} ${'in one process'.padStart(15)}`);
  const totalOf = (s) => Object.values(of(s)).reduce((a, b) => a + b, 0);
  for (const role of [...ROLES, 'total']) {
    const points = after
      .map((s) => [s.run, role === 'total' ? totalOf(s) : of(s)[role], role === 'total' ? 'all' : s.pids[role]])
      .filter(([, kib]) => kib !== undefined);
    if (points.length < 2 || new Set(points.map(([x]) => x)).size < 2) continue;
    const within = role === 'total' ? null : growthPer100WithinProcess(points);
    console.log(`  ${role.padEnd(14)} ${mibText(growthPer100(points))} ${mibText(within).padStart(15)}`);
  }
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-soak-'));
  const stage = path.resolve(process.env.QUARN_STAGE || path.join(__dirname, '..', '..', 'build', 'stage'));
  const { dir, control } = makeSoakStage(stage, root);
  const app = await startApp({
    stage: dir,
    env: { QUARN_SIM_STEP_MS: String(options.stepMs), QUARN_SIM_FAIL_ONCE: '2' },
  });
  const samples = [];
  const counters = { retries: 0, hung: 0, stopped: 0, closed: 0 };
  let failure = null;
  try {
    // Ports are new names on every other run: board 2 fails once on each.
    let portSet = 0;
    const ports = () => ['/dev/ttyS1', `/dev/ttySOAK${portSet}`, '/dev/ttyS3'];
    await setUpBurnPage(app, ports());
    // The special runs fall at fixed places of every 50 (so a short soak has each), never on
    // a measured run.
    const hangAt = (run) => run % 50 === 5;
    const stopAt = (run) => run % 50 === 9;
    const closeAt = (run) => options.closeEvery > 0 && run % options.closeEvery === Math.floor(options.closeEvery / 2);
    for (let run = 1; run <= options.runs; run++) {
      if (run > 1 && run % 2 === 1) {
        portSet++;
        await app.switchToLabel('main', 30000);
        await typePort(app, 2, ports()[1]);
      }
      if (hangAt(run)) {
        counters.hung++;
        await stoppedRun(app, 'QUARN_SIM_HANG=1\n', control);
      } else if (stopAt(run)) {
        counters.stopped++;
        await stoppedRun(app, 'QUARN_SIM_STALL=1,2,3\nQUARN_SIM_STALL_S=120\n', control);
      } else {
        await ordinaryRun(app, counters);
      }
      await clearLogs(app);
      if (closeAt(run)) {
        counters.closed++;
        await closeProgressWindow(app);
      }
      if (app.exitCode() !== null) throw new Error(`the application ended with ${app.exitCode()} after run ${run}`);
      if (run === 1 || run % options.every === 0 || run === options.runs) {
        const sample = await measure(app, run, counters);
        samples.push(sample);
        if (run === 1) {
          const names = {};
          for (const p of app.ownProcesses()) names[p.name] = (names[p.name] || 0) + 1;
          console.log(`processes: ${Object.entries(names).map(([n, c]) => `${n} ×${c}`).join(', ')}`);
        }
        printSample(sample);
      }
    }
  } catch (e) {
    failure = e;
  }
  const code = app.exitCode();
  console.log(
    `soak: ${samples.length ? samples[samples.length - 1].run : 0} of ${options.runs} runs; ` +
      `${counters.retries} retries, ${counters.hung} hanging, ${counters.stopped} stopped, ` +
      `progress window closed ${counters.closed} times`,
  );
  if (samples.length) {
    printGrowth(samples, options.warmup, 'PSS');
    printGrowth(samples, options.warmup, 'private memory (USS)');
  }
  if (options.csv && samples.length) writeCsv(options.csv, samples);
  if (failure) {
    // Keep what the application left (its output, the driver's log, a core file), for
    // the cause: the profile and the state folder go with stop().
    const kept = path.join(__dirname, '..', '..', 'build', 'soak', `failure-${new Date().toISOString().replace(/[:.]/g, '-')}`);
    fs.mkdirSync(kept, { recursive: true });
    for (const dir of [app.stateDir, app.profile.work]) {
      for (const name of fs.readdirSync(dir)) {
        if (/^(app\.|webdriver\.log|core)/.test(name)) fs.copyFileSync(path.join(dir, name), path.join(kept, name));
      }
    }
    console.error(`soak: the application's output is kept in ${kept}`);
    const stderr = app.output().stderr.split('\n').filter((l) => !/burn progress/.test(l)).slice(-15).join('\n');
    console.error(`soak FAILED: ${failure.message}${code !== null ? `\napplication exit code ${code}` : ''}\nlast application output:\n${stderr}`);
  }
  await app.stop();
  fs.rmSync(root, { recursive: true, force: true });
  process.exit(failure ? 1 : 0);
}

if (require.main === module) {
  main().catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = { parseArgs };
