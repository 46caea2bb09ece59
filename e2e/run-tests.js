#!/usr/bin/env node
// Runs e2e/tests/*.test.js one file at a time with node's test runner. Without a DISPLAY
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
  const result = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...files], { stdio: 'inherit', env });
  if (xvfb) xvfb.kill('SIGTERM');
  process.exit(result.status === null ? 1 : result.status);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
