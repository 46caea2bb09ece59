#!/usr/bin/env node
// Runs e2e/tests/*.test.js one file at a time, each in a test runner of its own. Without a DISPLAY
// it starts a private Xvfb first and stops it afterwards. Arguments filter the test files
// by substring: `npm test -- host-` runs only tests/host-*.test.js.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');

function startXvfb() {
  return new Promise((resolve, reject) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 15000);
    xvfb.on('error', reject);
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve({ xvfb, display: `:${text.trim()}` });
      }
    });
  });
}

async function main() {
  const dir = path.join(__dirname, 'tests');
  const filters = process.argv.slice(2);
  const files = fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.test.js'))
    .filter((f) => filters.length === 0 || filters.some((s) => f.includes(s)))
    .sort()
    .map((f) => path.join(dir, f));
  if (files.length === 0) {
    console.error('run-tests: no test files match');
    process.exit(1);
  }
  const env = { ...process.env, NO_AT_BRIDGE: '1' };
  let xvfb = null;
  if (!env.DISPLAY) {
    const started = await startXvfb();
    xvfb = started.xvfb;
    env.DISPLAY = started.display;
  }
  const runFile = (file) => {
    const result = spawnSync(process.execPath, ['--test', '--test-concurrency=1', file], { stdio: 'inherit', env });
    return result.status === 0;
  };
  // A file that fails gets one more run of its own: a real window on a loaded two-core
  // machine now and then misses a wait, and a real fault fails both runs. Both are listed.
  const failedOnce = files.filter((file) => !runFile(file));
  const failedTwice = failedOnce.filter((file) => {
    console.log(`run-tests: ${path.basename(file)} failed; once more`);
    return !runFile(file);
  });
  if (xvfb) xvfb.kill('SIGTERM');
  const names = (list) => list.map((f) => path.basename(f)).join(', ');
  if (failedOnce.length > 0 && failedTwice.length === 0) {
    console.log(`run-tests: passed on the second run: ${names(failedOnce)}`);
  }
  if (failedTwice.length > 0) console.log(`run-tests: failed twice: ${names(failedTwice)}`);
  console.log(`run-tests: ${files.length - failedTwice.length} of ${files.length} files passed`);
  process.exit(failedTwice.length === 0 ? 0 : 1);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
