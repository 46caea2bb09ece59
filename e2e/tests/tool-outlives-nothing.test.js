// A tool never outlives the application: the application killed with SIGKILL during a
// run whose tool has started a child of its own leaves no process of that run behind.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startApp, waitFor, processAlive, sleep } = require('../lib/harness');

const REPO = path.resolve(__dirname, '..', '..');
const STAGE = path.resolve(process.env.QUARN_STAGE || path.join(REPO, 'build', 'stage'));

// The staged application with a tool of this test beside it: it records its pid and its
// child's, then runs until it is ended.
const TOOL = `#!/bin/sh
echo $$ > "$QUARN_TEST_PIDS/tool"
sh -c 'echo $$ > "$QUARN_TEST_PIDS/child"; exec sleep 300' &
echo started
while :; do sleep 0.2; done
`;

let folder;
let app;

before(async () => {
  folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-e2e-guard-'));
  const stage = path.join(folder, 'stage');
  fs.cpSync(STAGE, stage, { recursive: true });
  fs.writeFileSync(path.join(stage, 'quarn'), TOOL, { mode: 0o755 });
  fs.mkdirSync(path.join(folder, 'pids'));
  app = await startApp({ stage, env: { QUARN_TEST_PIDS: path.join(folder, 'pids') } });
});

after(async () => {
  if (app) await app.stop();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

const readPid = (name) => {
  try {
    const text = fs.readFileSync(path.join(folder, 'pids', name), 'utf8');
    return text.endsWith('\n') ? Number(text) : null;
  } catch {
    return null;
  }
};

// Process group and state of a process, or null once it is gone.
const stat = (pid) => {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
    return { state: fields[0], ppid: Number(fields[1]), pgrp: Number(fields[2]) };
  } catch {
    return null;
  }
};

const liveMembers = (group) =>
  fs
    .readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((entry) => {
      const s = stat(entry);
      return s !== null && s.pgrp === group && s.state !== 'Z';
    });

test('killing the application ends the tool and what the tool started', async () => {
  await app.switchToLabel('main');
  await app.fire({ kind: 'invoke', cmd: 'run_quarn', args: { args: ['--batch_num', '1'] } });
  const tool = await waitFor(() => readPid('tool'), 15000, 'the tool to start');
  const child = await waitFor(() => readPid('child'), 15000, "the tool's child to start");
  const group = stat(tool).pgrp;
  assert.equal(stat(child).pgrp, group, "the tool's child is in the tool's group");
  assert.equal(fs.readFileSync(`/proc/${tool}/comm`, 'utf8'), 'quarn\n');
  assert.equal(fs.readFileSync(`/proc/${stat(tool).ppid}/comm`, 'utf8'), 'quarn-guard\n');

  process.kill(app.pid(), 'SIGKILL');
  await waitFor(() => !processAlive(app.pid()), 10000, 'the application to end');
  const deadline = Date.now() + 1000;
  while (liveMembers(group).length > 0 && Date.now() < deadline) await sleep(10);
  const left = liveMembers(group);
  for (const pid of left) process.kill(Number(pid), 'SIGKILL');
  assert.deepEqual(left, [], 'processes of the run left one second after the application died');
  assert.ok(!processAlive(tool) && !processAlive(child));
});
