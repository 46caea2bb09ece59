// The guard at Start on a locked station (bench/run.js row `guard`), through the headless
// bridge driver of the stage (the application's dispatcher in a real process, the simulator
// as the tool): a recipe of a 2 GiB image folder is saved and locked, then each session is
// a new process (a restart) that asks check_recipe_guard and run_quarn, against the same
// run_quarn of a station in engineer mode; and with one file of the folder rewritten, the
// guard hashes it again (never answered from the cache), against sha256sum of that file.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn, execFileSync } = require('node:child_process');

const ms = (x) => `${Math.round(x)} ms`;
const median = (xs) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s.length ? s[Math.floor((s.length - 1) / 2)] : NaN;
};

/** One bridge-driver process: send(cmd, args) resolves {answer, ms}. */
function driverSession(stage, home) {
  const child = spawn(path.join(stage, 'bridge-driver'), [], {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: {
      ...process.env,
      XDG_DATA_HOME: path.join(home, 'data'),
      XDG_CONFIG_HOME: path.join(home, 'config'),
      QUARN_SIM_STEP_MS: '1',
      QUARN_STATION: 'bench',
      QUARN_RECORDS_ODBC: '',
    },
  });
  const waiting = new Map();
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    let parsed;
    try {
      parsed = JSON.parse(line);
    } catch {
      return;
    }
    const entry = parsed && waiting.get(parsed.id);
    if (!entry) return;
    waiting.delete(parsed.id);
    const took = Number(process.hrtime.bigint() - entry.sent) / 1e6;
    if ('error' in parsed) entry.reject(new Error(`${entry.cmd}: ${parsed.error}`));
    else entry.resolve({ answer: parsed.ok, ms: took });
  });
  let id = 0;
  return {
    send(cmd, args = {}) {
      const n = ++id;
      return new Promise((resolve, reject) => {
        waiting.set(n, { cmd, resolve, reject, sent: process.hrtime.bigint() });
        child.stdin.write(`${JSON.stringify({ id: n, cmd, args })}\n`);
      });
    },
    end() {
      child.stdin.end();
      return new Promise((resolve) => child.once('exit', resolve));
    },
  };
}

/** `files` files of `mib` MiB each, distinct bytes per file. */
function imageFolder(dir, files, mib) {
  const chunk = Buffer.alloc(1024 * 1024);
  for (let i = 0; i < files; i++) {
    const fd = fs.openSync(path.join(dir, `part-${i}.img`), 'w');
    for (let m = 0; m < mib; m++) {
      chunk.fill(`${i}:${m}:`);
      fs.writeSync(fd, chunk);
    }
    fs.closeSync(fd);
  }
}

/** Measures the guard; answers its figures. */
async function guardFigures(stage, { quick, repeats }) {
  const [files, mib] = quick ? [4, 4] : [8, 256];
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-bench-guard-'));
  try {
    const image = path.join(top, 'image');
    fs.mkdirSync(image);
    imageFolder(image, files, mib);
    const settings = {
      productType: 'K2', linkType: 'usb', dlMode: 'fastboot', storageType: 'emmc', firmwareType: 'secure',
      imgFiles: [{ path: image }], batchNum: 1,
    };
    const args = ['-V', 'info', '-p', 'K2', '-l', 'usb', '-d', 'fastboot', '--storage_type', 'emmc',
      '--security_type', 'secure', '-i', image, '--batch_num', '1'];
    const locked = path.join(top, 'locked');
    const plain = path.join(top, 'plain');

    const setup = driverSession(stage, locked);
    const saved = await setup.send('save_recipe', { settings, toolArgs: args, name: 'bench', author: 'bench', policy: { allow_port_changes: true } });
    await setup.send('lock_station', { name: 'bench', version: 1, password: 'bench password' });
    await setup.end();

    const restart = { guard: [], run: [] };
    const warm = [];
    const engineer = [];
    for (let i = 0; i < repeats; i++) {
      const s = driverSession(stage, locked);
      const first = await s.send('check_recipe_guard');
      if (!first.answer.allowed) throw new Error(`guard: refused an unchanged folder: ${JSON.stringify(first.answer)}`);
      restart.guard.push(first.ms);
      restart.run.push((await s.send('run_quarn', { args })).ms);
      warm.push((await s.send('check_recipe_guard')).ms);
      await s.end();
      const e = driverSession(stage, plain);
      engineer.push((await e.send('run_quarn', { args })).ms);
      await e.end();
    }

    // One file rewritten with other bytes of the same size: hashed again, and refused.
    const changed = path.join(image, 'part-0.img');
    const fd = fs.openSync(changed, 'r+');
    fs.writeSync(fd, Buffer.from('changed'), 0, 7, 0);
    fs.closeSync(fd);
    const s = driverSession(stage, locked);
    const refused = await s.send('check_recipe_guard');
    await s.end();
    const names = (refused.answer.mismatches || []).flatMap((m) => m.changed || []);
    if (refused.answer.allowed || names.join() !== 'part-0.img') {
      throw new Error(`guard: a changed file was not found: ${JSON.stringify(refused.answer)}`);
    }
    const t0 = process.hrtime.bigint();
    execFileSync('sha256sum', [changed]);
    const sha256sumMs = Number(process.hrtime.bigint() - t0) / 1e6;

    return {
      folder_mib: files * mib,
      files,
      recipe_digest: saved.answer.digest,
      guard_after_restart_ms: median(restart.guard),
      gated_run_ms: median(restart.run),
      guard_warm_ms: median(warm),
      plain_run_ms: median(engineer),
      changed_file_mib: mib,
      changed_guard_ms: refused.ms,
      sha256sum_ms: sha256sumMs,
    };
  } finally {
    fs.rmSync(top, { recursive: true, force: true });
  }
}

/** The table's rows: [measure, anchor, application, ratio, goal, met]. */
function guardRows(g) {
  const extra = g.guard_after_restart_ms + g.gated_run_ms - g.plain_run_ms;
  const rows = [];
  rows.push([
    `Start on a locked station, ${g.folder_mib.toLocaleString('en')} MiB image folder unchanged, right after a restart: guard + run_quarn`,
    `engineer run_quarn ${ms(g.plain_run_ms)}`,
    `${ms(g.guard_after_restart_ms)} + ${ms(g.gated_run_ms)}`,
    `+${ms(extra)}`,
    '≤ +300 ms',
    extra <= 300 ? 'yes' : 'NO',
  ]);
  rows.push(['  the guard again in the same process', '', ms(g.guard_warm_ms), '', '', '']);
  rows.push([
    `  one file of ${g.changed_file_mib} MiB changed: the guard hashes it again`,
    `sha256sum ${ms(g.sha256sum_ms)}`,
    ms(g.changed_guard_ms),
    `${(g.changed_guard_ms / g.sha256sum_ms).toFixed(2)}× sha256sum`,
    'refused, file named',
    'yes',
  ]);
  return rows;
}

module.exports = { guardFigures, guardRows, imageFolder };
