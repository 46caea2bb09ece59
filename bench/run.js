#!/usr/bin/env node
// The benchmark (started by scripts/bench): measures the application beside its anchors in
// the same run and prints one table of ratios. Only ratios are stable on a shared machine;
// every figure comes with the machine's load at the time.
//
//   node bench/run.js [--quick] [--json FILE] [--only ROWS]
//
// Rows: the relay (lines through run_quarn in the headless bridge driver, against the same
// producer into `cat` and into a plain line reader), the progress window (frame intervals,
// lag of the last line, a flood) against a bare WebKitGTK page fed the same lines, the main
// window's start (spawn to first contentful paint, and to the burn page drawn) and memory
// against the bare page; the records (image identity against sha256sum of the same files,
// an outage backlog drained into a PostgreSQL server against a plain batched insert of the
// same rows through the same driver, UID lookups among a million records); the frames row
// again in the application, plain and while the records work (image folders hashed by
// get_image_identity one after another through the stream, and a finished run of 8 boards
// recorded by record_burn_run during it), the plain run as the anchor; the guard at Start
// on a locked station (bench/guard_bench.js) against the same start in engineer mode.
// --quick runs every row small and once, to keep the benchmark working; it asserts no time,
// only that every line arrived. --only runs some of the rows: a comma-separated list of
// relay, start, frames, lag, flood, records, recording, guard (start and frames also give the
// memory rows).
//
// Needs: build/stage (scripts/build), build/bench (bench/CMakeLists.txt), a DISPLAY.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');
const { startApp, listProcesses, waitFor, sleep } = require('../e2e/lib/harness');
const { guardFigures, guardRows, imageFolder } = require('./guard_bench');

const REPO = path.resolve(__dirname, '..');
const STAGE = path.resolve(process.env.QUARN_STAGE || path.join(REPO, 'build', 'stage'));
const BIN = path.resolve(process.env.QUARN_BENCH_BIN || path.join(REPO, 'build', 'bench'));
const PAGE = path.join(__dirname, 'bare-page.html');
const MONITOR = fs.readFileSync(path.join(__dirname, 'monitor.js'), 'utf8');

const argv = process.argv.slice(2);
const quick = argv.includes('--quick');
const jsonFile = argv.includes('--json') ? argv[argv.indexOf('--json') + 1] : null;
const ROWS = ['relay', 'start', 'frames', 'lag', 'flood', 'records', 'recording', 'guard', 'yield'];
const only = argv.includes('--only') ? argv[argv.indexOf('--only') + 1].split(',') : ROWS;
for (const name of only) if (!ROWS.includes(name)) throw new Error(`--only: no row ${name} (rows: ${ROWS.join(', ')})`);
const wanted = (name) => only.includes(name);

const SIZES = quick
  ? { relayLines: 20000, repeats: 1, starts: 1, frames: [2000, 8, 2], lag: [20000, 8, 1], flood: 20000, image: [4, 2, 3] }
  : { relayLines: 1000000, repeats: 3, starts: 3, frames: [2000, 8, 10], lag: [20000, 8, 8], flood: 200000, image: [8, 64, 40] };
// image: the folders hashed one after another during the recording row: [files, MiB each,
// at most this many folders].
// A run whose tool was ended from outside (the stop command of another test on this
// machine: exit code -1) is repeated up to this many times.
const ATTEMPTS = 5;

const load = () => os.loadavg().map((x) => x.toFixed(1)).join(' ');
const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};
const log = (...parts) => console.error('bench:', ...parts);

function tempDir(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `quarn-bench-${name}-`));
}

/** A copy of the staged application with the benchmark's tool as `quarn`. */
function benchStage() {
  for (const need of ['quarn-gui-e2e', 'bridge-driver', 'wmclose']) {
    if (!fs.existsSync(path.join(STAGE, need))) throw new Error(`${STAGE}/${need} is missing: run scripts/build`);
  }
  const dir = tempDir('stage');
  for (const entry of ['quarn-gui-e2e', 'bridge-driver', 'wmclose', 'configs']) {
    fs.cpSync(path.join(STAGE, entry), path.join(dir, entry), { recursive: true });
  }
  fs.copyFileSync(path.join(BIN, 'bench-tool'), path.join(dir, 'quarn'));
  fs.chmodSync(path.join(dir, 'quarn'), 0o755);
  return dir;
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve(child.exitCode);
    else child.once('exit', (code) => resolve(code));
  });
}

/** Runs argv under bench-measure; resolves its figures. */
async function measured(command, args, { input, stdoutFile, env } = {}) {
  const dir = tempDir('measure');
  const result = path.join(dir, 'result.json');
  const out = stdoutFile ? fs.openSync(stdoutFile, 'w') : 'ignore';
  const child = spawn(path.join(BIN, 'bench-measure'), [result, command, ...args], {
    stdio: [input === undefined ? 'ignore' : 'pipe', out, 'ignore'],
    env: env ? { ...process.env, ...env } : process.env,
  });
  if (typeof out === 'number') fs.closeSync(out);
  if (input !== undefined) child.stdin.end(input);
  await exited(child);
  const figures = JSON.parse(fs.readFileSync(result, 'utf8'));
  fs.rmSync(dir, { recursive: true, force: true });
  return figures;
}

/** Reads the bridge driver's output: every tool line in order, the exit line last. */
async function checkRelayOutput(file, lines) {
  let next = 0;
  let start = null;
  let exit = null;
  let answered = false;
  let fault = null;
  const input = readline.createInterface({ input: fs.createReadStream(file), crlfDelay: Infinity });
  for await (const text of input) {
    if (!text.startsWith('{')) continue; // the runner's own diagnostic lines
    const message = JSON.parse(text);
    if (message.event === 'burn_logs') {
      const payload = message.payload;
      const exitMatch = /^Process terminated, exit code: (-?\d+)/.exec(payload);
      if (exitMatch) {
        exit = Number(exitMatch[1]);
        continue;
      }
      if (exit !== null && !fault) fault = 'a line after the exit line';
      const seq = Number(/seq=(\d+)/.exec(payload)?.[1]);
      if (seq !== next && !fault) fault = `line ${seq} where ${next} was due`;
      next++;
      if (seq === 0) start = Number(/ t=([\d.]+)/.exec(payload)[1]);
    } else if (message.id === 1) {
      answered = message.ok === 'quarn started successfully';
    }
  }
  if (exit === 0 && next !== lines && !fault) fault = `${next} of ${lines} lines`;
  if (!answered && !fault) fault = 'run_quarn did not answer';
  return { start, exit, fault };
}

async function relayRow() {
  const tool = path.join(BIN, 'bench-tool');
  const n = SIZES.relayLines;
  const stage = benchStage();
  const pipe = [];
  const reader = [];
  const relay = [];
  const smallRss = [];
  try {
    const relayOnce = async (lines) => {
      for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
        const output = path.join(stage, 'driver.out');
        const request = JSON.stringify({ id: 1, cmd: 'run_quarn', args: { args: ['--lines', String(lines)] } });
        // Each run is journaled in a station store: the stage's, never the user's.
        const figures = await measured(path.join(stage, 'bridge-driver'), [], {
          input: `${request}\n`,
          stdoutFile: output,
          env: { XDG_DATA_HOME: path.join(stage, 'data') },
        });
        const check = await checkRelayOutput(output, lines);
        fs.rmSync(output, { force: true });
        if (check.exit === -1) {
          log(`relay: the tool was ended from outside (exit -1), attempt ${attempt} discarded`);
          continue;
        }
        if (check.fault || check.exit !== 0) throw new Error(`relay: ${check.fault || `exit code ${check.exit}`}`);
        return { ms: figures.endMs - check.start, figures };
      }
      throw new Error(`relay: the tool was ended from outside ${ATTEMPTS} times`);
    };
    for (let i = 0; i < SIZES.repeats; i++) {
      const p = await measured('sh', ['-c', `"${tool}" --lines ${n} | cat >/dev/null`]);
      pipe.push(p.endMs - p.startMs);
      const r = await measured('sh', ['-c', `"${tool}" --lines ${n} | "${path.join(BIN, 'line-reader')}" 2>/dev/null`]);
      reader.push(r.endMs - r.startMs);
      relay.push(await relayOnce(n));
      log(`relay ${i + 1}/${SIZES.repeats}: pipe ${Math.round(pipe[i])} ms, reader ${Math.round(reader[i])} ms, relay ${Math.round(relay[i].ms)} ms (load ${load()})`);
    }
    smallRss.push((await relayOnce(Math.max(2, Math.round(n / 10)))).figures.maxRssKiB);
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }
  const best = relay.slice().sort((a, b) => a.ms - b.ms)[Math.floor((relay.length - 1) / 2)];
  return {
    lines: n,
    pipeMs: median(pipe),
    readerMs: median(reader),
    relayMs: median(relay.map((r) => r.ms)),
    switchesPerLine: (best.figures.voluntarySwitches + best.figures.involuntarySwitches) / n,
    maxRssKiB: best.figures.maxRssKiB,
    maxRssTenthKiB: smallRss[0],
    load: load(),
  };
}

// ---- windows -------------------------------------------------------------------------

/** PSS in KiB of `pid` and its descendants (the tool left out), by process name. */
function pss(pid) {
  const all = listProcesses(null);
  const tree = new Set([pid]);
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) {
      if (!tree.has(p.pid) && tree.has(p.ppid)) {
        tree.add(p.pid);
        grew = true;
      }
    }
  }
  const byName = {};
  let total = 0;
  for (const p of all) {
    if (!tree.has(p.pid) || p.name === 'quarn' || p.name === 'bench-tool') continue;
    try {
      const kib = Number(/^Pss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${p.pid}/smaps_rollup`, 'utf8'))[1]);
      byName[p.name] = (byName[p.name] || 0) + kib;
      total += kib;
    } catch {
      // gone meanwhile
    }
  }
  return { total, byName };
}

/** Wall-clock time (ms since the epoch) at which process `pid` was started. */
function startedAt(pid) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const uptime = Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
  return Date.now() - (uptime - ticks / 100) * 1000;
}

/** Starts the bare host; resolves the first message of `kind` it prints. */
function bareHost(toolArgs) {
  const args = [PAGE];
  if (toolArgs) args.push(path.join(BIN, 'bench-tool'), ...toolArgs);
  const child = spawn(path.join(BIN, 'bare-host'), args, {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { ...process.env, NO_AT_BRIDGE: '1' },
  });
  const waiting = [];
  const seen = [];
  readline.createInterface({ input: child.stdout }).on('line', (text) => {
    let message;
    try {
      message = JSON.parse(text);
    } catch {
      return;
    }
    seen.push(message);
    for (const w of waiting.splice(0)) if (!w(message)) waiting.push(w);
  });
  return {
    child,
    message(kind, ms = 600000) {
      const found = seen.find((m) => m.kind === kind);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`bare host: no ${kind} within ${ms} ms`)), ms);
        waiting.push((m) => {
          if (m.kind !== kind) return false;
          clearTimeout(timer);
          resolve(m);
          return true;
        });
      });
    },
    async stop() {
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited(child);
      clearTimeout(timer);
    },
  };
}

async function bareStream(toolArgs, withMemory) {
  for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
    const host = bareHost(toolArgs);
    try {
      const result = await host.message('result');
      if (result.exit === -1) continue;
      if (withMemory) result.pss = pss(host.child.pid);
      return result;
    } finally {
      await host.stop();
    }
  }
  throw new Error('bare page: no complete run');
}

async function bareStart() {
  const host = bareHost(null);
  try {
    const spawned = startedAt(host.child.pid);
    const paint = await host.message('paint', 60000);
    const drawn = await host.message('drawn', 60000);
    await sleep(3000);
    return {
      spawnToPaintMs: paint.timeOrigin + paint.fcp - spawned,
      navigationToPaintMs: paint.fcp,
      spawnToReadyMs: drawn.timeOrigin + drawn.at - spawned,
      navigationToReadyMs: drawn.at,
      pss: pss(host.child.pid),
    };
  } finally {
    await host.stop();
  }
}

async function appStart(stage) {
  const app = await startApp({ stage, timeoutMs: 120000 });
  try {
    const spawned = startedAt(app.pid());
    const paint = await waitFor(
      () =>
        app.driver.executeScript(`
          const p = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
          return p ? { timeOrigin: performance.timeOrigin, fcp: p.startTime } : null;`),
      60000,
      'the first contentful paint',
    );
    // The burn page marks the frame after the first one that drew it (BURN_PAGE_DRAWN in
    // ui/src/burn/BurnPage.tsx); Start Burn must be in the document by then.
    const drawn = await waitFor(
      () =>
        app.driver.executeScript(`
          const m = performance.getEntriesByName('quarn:burn-page-drawn')[0];
          return m ? { at: m.startTime, button: !!document.querySelector('[data-testid=start-button]') } : null;`),
      60000,
      'the burn page drawn',
    );
    if (!drawn.button) throw new Error('the burn page was drawn without Start Burn');
    await sleep(3000);
    return {
      spawnToPaintMs: paint.timeOrigin + paint.fcp - spawned,
      navigationToPaintMs: paint.fcp,
      spawnToReadyMs: paint.timeOrigin + drawn.at - spawned,
      navigationToReadyMs: drawn.at,
      pss: pss(app.pid()),
    };
  } finally {
    await app.stop();
  }
}

// Clears the log, waits until the clear has been applied, then starts a fresh monitor.
const ARM = `
  const done = arguments[arguments.length - 1];
  const [source] = arguments;
  const host = window.__quarnHost;
  if (!host.__benchHooked) {
    const deliver = host.deliver.bind(host);
    host.deliver = (name, payload) => {
      if (name !== 'burn_logs') return deliver(name, payload);
      const start = performance.now();
      window.__benchMonitor.arrived();
      deliver(name, payload);
      window.__benchMonitor.delivered(start, performance.now());
    };
    host.__benchHooked = true;
  }
  document.querySelector('[data-testid="clear-logs"]').click();
  const area = () => document.querySelector('.logs-area');
  const cleared = () => {
    if (Number(area().dataset.total) !== 0 || document.querySelector('.logs-entry')) return setTimeout(cleared, 50);
    (0, eval)(source);
    window.__benchResult = null;
    window.__benchMonitor.start({
      rows: () => document.querySelectorAll('.logs-entry'),
      count: () => Number(area().dataset.total),
      done: (result) => { window.__benchResult = result; },
    });
    done(null);
  };
  cleared();`;

const AWAIT_RESULT = `
  const done = arguments[arguments.length - 1];
  const check = () => (window.__benchResult ? done(window.__benchResult) : setTimeout(check, 250));
  check();`;

// `alongside` (optional): `before()` runs just before run_quarn is sent (what the page is to
// do during the stream, it schedules there: the driver runs one script at a time, and the
// stream's own script waits to its end), `after()` once the run has answered; what after()
// resolves goes into the result as `alongside`.
async function appStream(app, toolArgs, withMemory, alongside = null) {
  for (let attempt = 1; attempt <= ATTEMPTS; attempt++) {
    // Started from the progress window itself: switching windows raises the other one,
    // and a window that is covered draws no frames.
    await app.switchToLabel('burn_logs');
    await app.driver.executeAsyncScript(ARM, MONITOR);
    if (alongside) await alongside.before();
    const run = await app.fire({ kind: 'invoke', cmd: 'run_quarn', args: { args: toolArgs } });
    const result = await app.driver.executeAsyncScript(AWAIT_RESULT);
    if (withMemory) result.pss = pss(app.pid());
    // run_quarn answers after its last line: the next run starts after that.
    await waitFor(() => app.answerOf(run), 60000, 'the answer of run_quarn');
    if (alongside) result.alongside = await alongside.after();
    if (result.exit !== -1) return result;
    log('window: the tool was ended from outside (exit -1), run discarded');
  }
  throw new Error('application: no complete run');
}

async function openProgress(app) {
  await app.switchToLabel('main');
  await app.recordEvents('log-window-ready');
  await app.host('window.create', {
    label: 'burn_logs',
    url: '/log-window?batch_num=8&locale=en',
    title: 'Burning Progress',
    width: 800,
    height: 600,
  });
  await waitFor(
    async () => (await app.recordedEvents()).some((e) => e.name === 'log-window-ready'),
    60000,
    'the progress window',
  );
}

function toolArgs([rate, boards, seconds]) {
  return ['--rate', String(rate), '--boards', String(boards), '--duration', String(seconds)];
}

// ---- the live path while the records work ---------------------------------------------

/** A finished run of 8 boards with its image in `imageDir`, as the burn page records one. */
function finishedRun(imageDir, runArgs) {
  const now = Date.now();
  return {
    retry_of: null,
    args: ['-p', 'bench-board', '-l', 'ethernet', '-d', 'normal', '-i', imageDir, ...runArgs],
    exit_code: 0,
    boards: Array.from({ length: 8 }, (_, i) => ({
      board: i + 1,
      port: `/dev/ttyUSB${i}`,
      board_ip: `192.168.8.${10 + i}`,
      uid: `BENCH-${now}-${i}`,
      storage: 'emmc',
      result: i === 7 ? 'failed' : 'success',
      started_at_ms: now - 60000,
      finished_at_ms: now - 1000 + i,
      last_error: i === 7 ? 'bench: board 8 failed' : null,
    })),
  };
}

// The records' work during a stream, done by the progress window's page itself (the driver
// runs one script at a time, and the stream's own script waits to its end). From the first
// line drawn on: get_image_identity of one folder after another, each sent when the
// `image_identity` event of the one before says it is ready, until the stream has ended
// (so hashing goes on through the stream); one second after the first line,
// record_burn_run of a finished run whose image is the first folder (it waits for that
// identity, as after a real run, then writes the records).
const RECORDS_WORK = `
  const done = arguments[arguments.length - 1];
  const [dirs, run] = arguments;
  const w = (window.__benchRecords = { hashed: [], hashingMs: 0, recordedAfterMs: null, errors: [] });
  const host = window.__quarnHost;
  const post = (message) => window.webkit.messageHandlers.quarn.postMessage(message);
  const invoke = (cmd, args) => post({ kind: 'invoke', cmd, args }).then((text) => JSON.parse(text));
  const fault = (e) => w.errors.push(String(e && e.message !== undefined ? e.message : e));
  let first = 0;
  let next = 0;
  let sent = 0;
  const hashNext = () => {
    if (next >= dirs.length || window.__benchResult) return;
    const dir = dirs[next++];
    sent = performance.now();
    w.pending = dir;
    invoke('get_image_identity', { dirPath: dir }).then((a) => {
      if (a.state !== 'computing') fault(dir + ': answered ' + a.state + ', not computing (a cached identity)');
    }, fault);
  };
  if (!host.__benchRecordsHooked) {
    const deliver = host.deliver.bind(host);
    host.deliver = (name, payload) => {
      if (name === 'image_identity') window.__benchRecords.seen(typeof payload === 'string' ? JSON.parse(payload) : payload);
      return deliver(name, payload);
    };
    host.__benchRecordsHooked = true;
  }
  w.seen = (identity) => {
    if (identity.dir_path !== w.pending || (identity.state !== 'ready' && identity.state !== 'failed')) return;
    if (identity.state === 'failed') fault(identity.dir_path + ': ' + identity.error);
    const now = performance.now();
    w.hashed.push({ ms: Math.round(now - sent), bytes: identity.total_bytes });
    w.hashingMs = Math.round(now - first);
    w.pending = null;
    hashNext();
  };
  const area = () => document.querySelector('.logs-area');
  const waitFirst = () => {
    if (!(Number(area().dataset.total) > 0)) return setTimeout(waitFirst, 5);
    first = performance.now();
    hashNext();
    setTimeout(() => {
      const asked = performance.now();
      invoke('record_burn_run', { run }).then(() => { w.recordedAfterMs = Math.round(performance.now() - asked); }, fault);
    }, 1000);
  };
  const listening = window.__benchRecordsListening
    ? Promise.resolve()
    : post({ kind: 'host', op: 'event.listen', args: { event: 'image_identity' } });
  window.__benchRecordsListening = true;
  listening.then(() => { waitFirst(); done(null); }, (e) => done(String(e && e.message)));`;

/**
 * The frames run twice in the same application, alternately: plain, then while the records
 * work (RECORDS_WORK: image folders hashed one after another through the stream, a finished
 * run of 8 boards recorded one second into it).
 */
async function recordingRows(app) {
  const args = toolArgs(SIZES.frames);
  const [files, mib, folders] = SIZES.image;
  const source = tempDir('image');
  imageFolder(source, files, mib);
  const plain = [];
  const busy = [];
  try {
    for (let i = 0; i < SIZES.repeats; i++) {
      plain.push(await appStream(app, args, false));
      const dirs = [];
      try {
        busy.push(
          await appStream(app, args, false, {
            before: async () => {
              // Folders of their own for every run (hard links: the same bytes, new paths),
              // so every identity is computed, not answered from the cache.
              const these = [];
              for (let k = 0; k < folders; k++) {
                const dir = tempDir('image-run');
                for (const name of fs.readdirSync(source)) fs.linkSync(path.join(source, name), path.join(dir, name));
                these.push(dir);
              }
              dirs.push(...these);
              const error = await app.driver.executeAsyncScript(RECORDS_WORK, these, finishedRun(these[0], args));
              if (error) throw new Error(`records work: ${error}`);
            },
            after: async () => {
              const w = await waitFor(
                () => app.driver.executeScript('const w = window.__benchRecords; return w.errors.length || (w.recordedAfterMs !== null && !w.pending) ? w : null;'),
                600000,
                'the records work to end',
              );
              if (w.errors.length) throw new Error(`records work: ${w.errors.join('; ')}`);
              return { recordedAfterMs: w.recordedAfterMs, hashingMs: w.hashingMs, folders: w.hashed.length, mib: w.hashed.reduce((a, h) => a + h.bytes, 0) / 1048576 };
            },
          }),
        );
      } finally {
        for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
      }
      const [p, b] = [plain[i], busy[i]];
      const a = b.alongside;
      log(`recording ${i + 1}/${SIZES.repeats}: plain p50 ${p.p50} p95 ${p.p95} gap ${p.maxGap} ms; with the records p50 ${b.p50} p95 ${b.p95} gap ${b.maxGap} ms; ${a.folders} folders (${a.mib} MiB) hashed in ${a.hashingMs} ms of a ${b.streamMs} ms stream, the run recorded ${a.recordedAfterMs} ms after it was sent (load ${load()})`);
    }
  } finally {
    fs.rmSync(source, { recursive: true, force: true });
  }
  const mid = (runs, key) => median(runs.map((r) => r[key]));
  const summary = (runs) => ({ p50: mid(runs, 'p50'), p95: mid(runs, 'p95'), maxGap: mid(runs, 'maxGap'), lagMs: mid(runs, 'lagMs'), streamMs: mid(runs, 'streamMs') });
  const along = (key) => median(busy.map((r) => r.alongside[key]));
  return {
    plain: summary(plain),
    busy: { ...summary(busy), recordedAfterMs: along('recordedAfterMs'), hashingMs: along('hashingMs'), hashedMiB: along('mib') },
    folderMiB: files * mib,
    runs: { plain, busy },
    load: load(),
  };
}

async function windowRows() {
  const stage = benchStage();
  const rows = {};
  try {
    const starts = { bare: [], app: [] };
    for (let i = 0; i < (wanted('start') ? SIZES.starts : 0); i++) {
      starts.bare.push(await bareStart());
      starts.app.push(await appStart(stage));
      const [b, a] = [starts.bare[i], starts.app[i]].map((s) => `${Math.round(s.spawnToPaintMs)} ms (drawn ${Math.round(s.spawnToReadyMs)} ms)`);
      log(`start ${i + 1}/${SIZES.starts}: bare ${b}, application ${a} (load ${load()})`);
    }
    if (wanted('start')) rows.start = starts;

    const floodArgs = ['--lines', String(SIZES.flood), '--boards', '8'];
    const runs = [
      ['frames', toolArgs(SIZES.frames), true],
      ['lag', toolArgs(SIZES.lag), false],
      ['flood', floodArgs, false],
    ].filter(([name]) => wanted(name));
    for (const [name, args] of runs) rows[name] = { bare: await bareStream(args, name === 'frames') };
    if (runs.length === 0 && !wanted('recording')) return rows;
    const app = await startApp({ stage, timeoutMs: 120000 });
    try {
      await app.driver.manage().setTimeouts({ script: 900000 });
      await openProgress(app);
      for (const [name, args, memory] of runs) {
        rows[name].app = await appStream(app, args, memory);
        rows[name].load = load();
        log(`${name}: bare ${JSON.stringify(rows[name].bare)}`);
        log(`${name}: application ${JSON.stringify(rows[name].app)} (load ${load()})`);
      }
      if (wanted('recording')) rows.recording = await recordingRows(app);
    } finally {
      await app.stop();
    }
    rows.lines = { frames: SIZES.frames[0] * SIZES.frames[2], lag: SIZES.lag[0] * SIZES.lag[2], flood: SIZES.flood };
  } finally {
    fs.rmSync(stage, { recursive: true, force: true });
  }
  return rows;
}

// ---- report --------------------------------------------------------------------------

const ms = (x) => `${Math.round(x)} ms`;
const sec = (x) => `${(x / 1000).toFixed(2)} s`;
const mib = (kib) => `${Math.round(kib / 1024)} MiB`;
const times = (x) => `${x.toFixed(2)}×`;

// ---- records: identities, the outage backlog, lookups (bench/records_bench.cpp) -------

/** Runs one of the staged C++ benches; answers the figures its last output line holds. */
async function stagedBenchFigures(name) {
  const program = path.join(STAGE, name);
  if (!fs.existsSync(program)) throw new Error(`${program} is missing: run scripts/build`);
  const out = await new Promise((resolve, reject) => {
    const child = spawn(program, quick ? ['--quick'] : [], { stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    child.stdout.on('data', (d) => (text += d));
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve(text) : reject(new Error(`${name} exited ${code}`))));
  });
  return JSON.parse(out.trim().split('\n').pop());
}

async function recordsRow() {
  const figures = await stagedBenchFigures('records-bench');
  log(`records: ${JSON.stringify(figures)}`);
  return figures;
}

// ---- yield: the Line page's queries and the station strip (bench/yield_bench.cpp) -------

async function yieldRow() {
  const figures = await stagedBenchFigures('yield-bench');
  log(`yield: ${JSON.stringify(figures)}`);
  return figures;
}

function yieldRows(y, row, faults) {
  const u = y.senders;
  if (u.error) faults.push(`yield senders: ${u.error}`);
  else {
    if (u.rows !== u.expected || u.distinct !== u.expected || u.drained !== u.stations) {
      faults.push(`yield senders: ${u.rows} rows (${u.distinct} distinct) of ${u.expected}, ${u.drained} of ${u.stations} drained`);
    }
    row(`${u.stations} senders, an 8-board run each every second for ${u.seconds} s: records on the server`, `${u.expected} sent`,
      `${u.rows} (${u.distinct} distinct)`, '', 'none lost or doubled', u.rows === u.expected && u.distinct === u.expected);
    row('  the longest queue a station saw', '', String(u.longest_queue), '', 'bounded', null);
  }
  const s = y.strip;
  if (s.error) faults.push(`yield strip: ${s.error}`);
  else row(`station strip's counts (shift, today, work order) over ${s.records.toLocaleString('en')} records`, '', ms(s.ms), '', '≤ 20 ms', s.ms <= 20);
  const l = y.line;
  if (l.error) {
    faults.push(`yield line: ${l.error}`);
    return;
  }
  const n = Number(l.records).toLocaleString('en');
  row(`Line page: every station, this shift (${n} records, ${l.stations} stations)`, `psql ${ms(l.anchor_line_ms)}`, ms(l.line_ms),
    times(l.line_ms / l.anchor_line_ms), '≤ 200 ms, ≤ 2× psql', l.line_ms <= 200 && l.line_ms <= 2 * l.anchor_line_ms);
  row(`  a work order's totals (${l.work_order.passed + l.work_order.failed} records)`, `psql ${ms(l.anchor_work_order_ms)}`, ms(l.work_order_ms),
    times(l.work_order_ms / l.anchor_work_order_ms), '≤ 200 ms, ≤ 2× psql', l.work_order_ms <= 200 && l.work_order_ms <= 2 * l.anchor_work_order_ms);
  row('  the same two queries run by psql', '', `${ms(l.psql_line_ms)}; ${ms(l.psql_work_order_ms)}`, '', '', null);
  row('  the Line page with its own connection', '', ms(l.line_with_connection_ms), '', '', null);
}

function table(relay, win, rec, guard, yld) {
  const lines = [];
  const rows = [];
  const faults = [];
  // met: null for a row that only prints its figures.
  const row = (measure, anchor, now, ratio, goal, met) => rows.push([measure, anchor, now, ratio, goal, met === null ? '' : met ? 'yes' : 'NO']);
  if (relay) {
    const r = relay.relayMs / relay.pipeMs;
    row(`relay, ${relay.lines.toLocaleString('en')} lines of 66 bytes`, `pipe ${sec(relay.pipeMs)}; reader ${sec(relay.readerMs)}`,
      sec(relay.relayMs), `${times(r)} pipe, ${times(relay.relayMs / relay.readerMs)} reader`, '≤ 1.5× pipe', r <= 1.5);
    row('relay: context switches per line; peak memory (1/10 of the lines)', '', `${relay.switchesPerLine.toFixed(2)}; ${mib(relay.maxRssKiB)} (${mib(relay.maxRssTenthKiB)})`,
      '', 'memory flat', relay.maxRssKiB <= relay.maxRssTenthKiB * 1.2 + 2048);
  }
  if (win) {
    const kept = (name) => {
      const expected = win.lines[name] + 1;
      if (win[name].app.kept !== expected) faults.push(`${name}: the application kept ${win[name].app.kept} of ${expected} lines`);
      if (win[name].bare.kept !== expected) faults.push(`${name}: the bare page kept ${win[name].bare.kept} of ${expected} lines`);
    };
    const streamed = ['frames', 'lag', 'flood'].filter((name) => win[name]);
    for (const name of streamed) kept(name);
    const f = win.frames;
    if (f) row(`frames while 8 boards stream ${SIZES.frames[0].toLocaleString('en')} lines/s, p50`, ms(f.bare.p50), ms(f.app.p50), times(f.app.p50 / f.bare.p50), '≤ 1.5× bare', f.app.p50 <= 1.5 * f.bare.p50);
    if (f) row('  same, p95', ms(f.bare.p95), ms(f.app.p95), times(f.app.p95 / f.bare.p95), '≤ 2× bare + 20 ms', f.app.p95 <= 2 * f.bare.p95 + 20);
    const l = win.lag;
    if (l) row(`lag of the last line at ${SIZES.lag[0].toLocaleString('en')} lines/s for ${SIZES.lag[2]} s`, ms(l.bare.lagMs), ms(l.app.lagMs), `+${ms(l.app.lagMs - l.bare.lagMs)}`, '≤ bare + 250 ms', l.app.lagMs <= l.bare.lagMs + 250);
    const fl = win.flood;
    if (fl) row(`a ${SIZES.flood.toLocaleString('en')}-line flood: last line drawn after`, ms(fl.bare.lagMs), ms(fl.app.lagMs), times(fl.app.lagMs / Math.max(1, fl.bare.lagMs)), '≤ 2 s', fl.app.lagMs <= 2000);
    if (streamed.length) {
      const worst = Math.max(...streamed.map((name) => win[name].app.maxGap));
      const bareWorst = Math.max(...streamed.map((name) => win[name].bare.maxGap));
      row(`longest frame gap while lines stream (${streamed.join(', ')})`, ms(bareWorst), ms(worst), '', '≤ 250 ms', worst <= 250);
    }
    if (win.start) {
      const sb = median(win.start.bare.map((s) => s.spawnToPaintMs));
      const sa = median(win.start.app.map((s) => s.spawnToPaintMs));
      const nb = median(win.start.bare.map((s) => s.navigationToPaintMs));
      const na = median(win.start.app.map((s) => s.navigationToPaintMs));
      row('main window: spawn to first contentful paint', ms(sb), ms(sa), times(sa / sb), '≤ 1.2× bare', sa <= 1.2 * sb);
      row('  navigation to first contentful paint', ms(nb), ms(na), times(na / nb), '', true);
      // A first paint can be a static frame; this row is the working page: the burn page
      // with Start Burn drawn, against the bare page's content drawn (the same two frames).
      const rb = median(win.start.bare.map((s) => s.spawnToReadyMs));
      const ra = median(win.start.app.map((s) => s.spawnToReadyMs));
      const rnb = median(win.start.bare.map((s) => s.navigationToReadyMs));
      const rna = median(win.start.app.map((s) => s.navigationToReadyMs));
      row('main window: spawn to the burn page drawn', ms(rb), ms(ra), times(ra / rb), '', true);
      row('  navigation to the burn page drawn', ms(rnb), ms(rna), times(rna / rnb), '', true);
      const mb = win.start.bare[0].pss;
      const ma = win.start.app[0].pss;
      const web = (p) => p.byName.WebKitWebProces || 0;
      row('memory at start (PSS: application and web processes)', `${mib(mb.total)} (web ${mib(web(mb))})`, `${mib(ma.total)} (web ${mib(web(ma))})`, times(ma.total / mb.total), '≤ 1.2× bare', ma.total <= 1.2 * mb.total);
    }
    if (f) row(`  after the frames run, progress window open`, mib(f.bare.pss.total), mib(f.app.pss.total), times(f.app.pss.total / f.bare.pss.total), '', true);
    const r = win.recording;
    if (r) {
      const expected = SIZES.frames[0] * SIZES.frames[2] + 1;
      for (const run of [...r.runs.plain, ...r.runs.busy]) {
        if (run.kept !== expected) faults.push(`recording: the application kept ${run.kept} of ${expected} lines`);
      }
      const { plain: p, busy: b } = r;
      row(`frames at ${SIZES.frames[0].toLocaleString('en')} lines/s while image folders are hashed and a run of 8 boards is recorded, p50`,
        `plain ${ms(p.p50)}`, ms(b.p50), times(b.p50 / p.p50), '≈ 1× plain', null);
      row('  same, p95', `plain ${ms(p.p95)}`, ms(b.p95), times(b.p95 / p.p95), '≈ 1× plain', null);
      row('  same, longest frame gap', `plain ${ms(p.maxGap)}`, ms(b.maxGap), times(b.maxGap / Math.max(1, p.maxGap)), '≈ 1× plain', null);
      row('  same, lag of the last line', `plain ${ms(p.lagMs)}`, ms(b.lagMs), `${b.lagMs >= p.lagMs ? '+' : '−'}${ms(Math.abs(b.lagMs - p.lagMs))}`, '≈ plain', null);
      row(`  hashed (folders of ${r.folderMiB} MiB), for; the stream; the run recorded after`, '',
        `${Math.round(b.hashedMiB).toLocaleString('en')} MiB, ${sec(b.hashingMs)}; ${sec(b.streamMs)}; ${sec(b.recordedAfterMs)}`, '', '', null);
    }
  }
  if (rec) {
    const h = rec.hashing;
    row(`image identity, ${h.mib} MiB in 4 files (throughput)`, `sha256sum ${ms(h.sha256sum_ms)}`, ms(h.identity_ms),
      `${times(h.throughput_ratio)} sha256sum`, '≥ 0.8× sha256sum', h.throughput_ratio >= 0.8);
    const c = rec.central;
    if (c.error) {
      faults.push(`records: ${c.error}`);
    } else {
      const backlog = Number(c.drained_rows);
      row(`an outage backlog of ${backlog.toLocaleString('en')} records drained into PostgreSQL`, `batched insert ${ms(c.anchor_insert_ms)}`,
        ms(c.drain_ms), times(c.drain_ratio), '≤ 1.5× insert', c.drain_ratio <= 1.5);
      const n = c.lookup_records.toLocaleString('en');
      row(`UID lookup among ${n} records: station store`, '', ms(c.station_lookup_ms), '', '≤ 100 ms', c.station_lookup_ms <= 100);
      row(`  central database (connection and query)`, '', ms(c.central_lookup_ms), '', '≤ 100 ms', c.central_lookup_ms <= 100);
      row(`  opening the station store of ${n} records`, '', ms(c.station_open_ms), '', '', true);
    }
  }
  if (guard) rows.push(...guardRows(guard));
  if (yld) yieldRows(yld, row, faults);
  const header = ['measure', 'anchor', 'application', 'ratio', 'goal', 'met'];
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => r[i].length)));
  const format = (r) => r.map((c, i) => c.padEnd(widths[i])).join('  ').trimEnd();
  lines.push(format(header), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.map(format));
  return { text: lines.join('\n'), faults };
}

async function main() {
  const started = new Date();
  const loadBefore = load();
  const relay = wanted('relay') ? await relayRow() : null;
  const win = ['start', 'frames', 'lag', 'flood', 'recording'].some(wanted) ? await windowRows() : null;
  const rec = wanted('records') ? await recordsRow() : null;
  const guard = wanted('guard') ? await guardFigures(STAGE, { quick, repeats: SIZES.repeats }) : null;
  if (guard) log(`guard: ${JSON.stringify(guard)}`);
  const yld = wanted('yield') ? await yieldRow() : null;
  const { text, faults } = table(relay, win, rec, guard, yld);
  console.log(`quarn-gui benchmark${quick ? ' (quick: small runs, once)' : ''}, ${started.toISOString().slice(0, 16).replace('T', ' ')} UTC`);
  console.log(`machine: ${os.cpus().length} cores, load ${loadBefore} at the start, ${load()} at the end`);
  console.log(text);
  if (jsonFile) fs.writeFileSync(jsonFile, JSON.stringify({ started, quick, relay, windows: win, records: rec, guard, yield: yld }, null, 2));
  for (const fault of faults) console.log(`FAULT: ${fault}`);
  process.exit(faults.length ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
