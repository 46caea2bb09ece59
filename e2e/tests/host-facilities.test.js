// The save dialog and desktop notifications, and the automation build's way to see and
// steer them (notification.list, dialog.preset).
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { startApp, waitFor, sleep } = require('../lib/harness');

let app;

before(async () => {
  app = await startApp();
  await app.switchToLabel('main');
});

after(async () => {
  if (app) await app.stop();
});

const saveArgs = { suggestedName: 'quarn-log-20260101-120000.txt', filters: [{ name: 'Text', extensions: ['txt'] }] };

test('the save dialog answers null when it is cancelled', async () => {
  const key = await app.fire({ kind: 'host', op: 'dialog.save', args: saveArgs });
  await waitFor(() => app.windows().some((w) => w.title === 'Save File'), 10000, 'the save chooser');
  assert.equal(await app.answerOf(key), null, 'answered before the dialog closed');
  app.wmClose('Save File');
  const answer = await waitFor(() => app.answerOf(key), 5000, 'the dialog answer');
  assert.deepEqual(answer, { ok: true, value: null });
  await waitFor(() => !app.windows().some((w) => w.title === 'Save File'), 5000, 'the chooser to close');
});

test('a preset answers the next dialog only, without showing a chooser', async () => {
  const cases = [
    ['/tmp/quarn-e2e/saved.txt', 'dialog.save', saveArgs],
    [null, 'dialog.save', saveArgs],
    ['/tmp/images', 'dialog.open', { directory: true }],
    [['/tmp/a.img', '/tmp/b.img'], 'dialog.open', { multiple: true }],
  ];
  for (const [answer, op, args] of cases) {
    assert.equal(await app.host('dialog.preset', { answer }), null);
    assert.deepEqual(await app.host(op, args), answer, op);
  }
  assert.equal(app.windows().some((w) => ['Save File', 'Open File', 'Select Folder'].includes(w.title)), false);

  // Used up: the next one is the real chooser again.
  const key = await app.fire({ kind: 'host', op: 'dialog.save', args: saveArgs });
  await waitFor(() => app.windows().some((w) => w.title === 'Save File'), 10000, 'the save chooser');
  app.wmClose('Save File');
  assert.deepEqual(await waitFor(() => app.answerOf(key), 5000, 'the dialog answer'), { ok: true, value: null });

  const refused = await app.post({ kind: 'host', op: 'dialog.preset', args: { answer: 5 } });
  assert.equal(refused.ok, false);
});

test('notifications are shown, and listed in order by the automation build', async () => {
  assert.deepEqual(await app.host('notification.list'), []);
  const shown = [
    { title: 'Finished', body: 'Finished: 2 succeeded, 1 failed · 2:31' },
    { title: '已完成', body: '已完成：成功 2，失败 1 · 2:31' },
  ];
  for (const notification of shown) assert.equal(await app.host('notification.show', notification), null);
  assert.deepEqual(await app.host('notification.list'), shown);

  const refused = await app.post({ kind: 'host', op: 'notification.show', args: { body: 'no title' } });
  assert.deepEqual(refused, { ok: false, error: 'notification.show: argument title must be a string' });
  assert.equal((await app.host('notification.list')).length, 2);

  // Showing them disturbed nothing.
  await sleep(200);
  assert.equal(await app.invoke('get_app_version'), '1.2.0');
  assert.doesNotMatch(app.output().stderr, /CRITICAL/);
});

// A private session bus without any service to start, and a monitor on it.
async function startSessionBus() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quarn-e2e-bus-'));
  const config = path.join(dir, 'session.conf');
  fs.writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
       "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
     <busconfig>
       <type>session</type>
       <listen>unix:dir=${dir}</listen>
       <auth>EXTERNAL</auth>
       <policy context="default">
         <allow send_destination="*" eavesdrop="true"/>
         <allow eavesdrop="true"/>
         <allow own="*"/>
       </policy>
     </busconfig>`,
  );
  const daemon = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const address = await new Promise((resolve, reject) => {
    daemon.once('error', reject);
    daemon.stdout.once('data', (d) => resolve(String(d).trim()));
  });
  const monitor = spawn('dbus-monitor', ['--address', address, "interface='org.freedesktop.Notifications'"], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let seen = '';
  monitor.stdout.on('data', (d) => {
    seen += d;
  });
  return {
    address,
    seen: () => seen,
    stop() {
      monitor.kill();
      daemon.kill();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

test('on a session bus a notification goes to the desktop under the application identifier', async () => {
  const bus = await startSessionBus();
  const busApp = await startApp({ env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  try {
    await busApp.switchToLabel('main');
    await sleep(300); // the monitor is listening
    assert.equal(await busApp.host('notification.show', { title: 'Finished', body: '2 succeeded, 1 failed' }), null);
    const call = await waitFor(() => /member=Notify[\s\S]*int32/.exec(bus.seen()), 10000, 'the Notify call')
      .then((m) => m[0]);
    assert.match(call, /string "Finished"\s+string "2 succeeded, 1 failed"/);
    assert.match(call, /string "desktop-entry"\s+variant\s+string "com\.tavexa\.quarn\.gui"/);
    assert.equal(await busApp.invoke('get_app_version'), '1.2.0');
  } finally {
    await busApp.stop();
    bus.stop();
  }
});
