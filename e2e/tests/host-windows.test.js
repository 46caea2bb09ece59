// The window host seen from a page: the main window, windows created by the interface,
// the documents served for interface routes, close requests, events and refusals.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { startApp, waitFor, sleep } = require('../lib/harness');

let app;

before(async () => {
  app = await startApp();
});

after(async () => {
  if (app) await app.stop();
});

test('the main window is titled "Quarn", opens at 800 x 600 and cannot be made smaller', async () => {
  await app.switchToLabel('main');
  const main = app.windows().filter((w) => w.title === 'Quarn');
  assert.equal(main.length, 1, JSON.stringify(app.windows()));
  assert.deepEqual([main[0].width, main[0].height], [800, 600]);
  assert.deepEqual(
    await app.driver.executeScript('return [window.innerWidth, window.innerHeight];'),
    [800, 600],
  );

  await app.driver.manage().window().setRect({ width: 500, height: 400 });
  await sleep(300);
  const after = app.windows().find((w) => w.title === 'Quarn');
  assert.ok(after.width >= 800 && after.height >= 600, `shrunk to ${after.width}x${after.height}`);

  await app.driver.manage().window().setRect({ width: 1000, height: 700 });
  await waitFor(() => app.windows().find((w) => w.title === 'Quarn' && w.width === 1000), 5000, 'a larger main window');
});

test('the main window shows the interface from quarn://app/', async () => {
  await app.switchToLabel('main');
  assert.equal(await app.driver.getCurrentUrl(), 'quarn://app/');
  assert.equal(await app.host('window.current'), 'main');
  assert.equal(await app.host('platform.name'), 'Linux');
  assert.equal(await app.invoke('get_app_version'), '1.2.0');
});

test('a window created for /log-window receives the entry document, and is found by label', async () => {
  await app.switchToLabel('main');
  const before = app.output().stderr;
  assert.equal(await app.host('window.exists', { label: 'burn_logs' }), false);
  assert.equal(
    await app.host('window.create', {
      label: 'burn_logs',
      url: '/log-window?batch_num=2&locale=en',
      title: 'Second',
      width: 640,
      height: 480,
    }),
    null,
  );
  assert.equal(await app.host('window.exists', { label: 'burn_logs' }), true);

  await app.switchToLabel('burn_logs');
  assert.equal(await app.driver.getCurrentUrl(), 'quarn://app/log-window?batch_num=2&locale=en');
  const [served, entry] = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const read = (url) => new Promise((resolve) => {
      const request = new XMLHttpRequest();
      request.onload = () => resolve(request.responseText);
      request.onerror = () => resolve('error');
      request.open('GET', url);
      request.send();
    });
    Promise.all([read(location.href), read('/index.html')]).then(done);`);
  assert.ok(entry.includes('<html') || entry.includes('<!doctype'), entry.slice(0, 200));
  assert.equal(served, entry);

  const window = app.windows().find((w) => w.title === 'Second');
  assert.ok(window, JSON.stringify(app.windows()));
  assert.deepEqual([window.width, window.height], [640, 480]);

  // The first lookup missed: one diagnostic line on standard error for that path.
  const added = app.output().stderr.slice(before.length);
  assert.match(added, /\/log-window\b/);
});

test('a second window under an existing label is refused, and operations need an existing label', async () => {
  await app.switchToLabel('main');
  const cases = [
    [{ op: 'window.create', args: { label: 'burn_logs', url: '/' } }, /already exists/],
    [{ op: 'window.create', args: { label: 'main' } }, /already exists/],
    [{ op: 'window.create', args: { url: '/' } }, /label/],
    [{ op: 'window.create', args: { label: 'x', url: 'https://example.invalid/' } }, /not part of the application/],
    [{ op: 'window.show', args: { label: 'nope' } }, /window nope not found/],
    [{ op: 'window.focus', args: { label: 'nope' } }, /window nope not found/],
    [{ op: 'window.close', args: { label: 'nope' } }, /window nope not found/],
  ];
  for (const [message, error] of cases) {
    const answer = await app.post({ kind: 'host', ...message });
    assert.equal(answer.ok, false, JSON.stringify(message));
    assert.match(answer.error, error);
  }
  assert.equal(await app.host('window.exists', { label: 'x' }), false);
  assert.equal(await app.host('window.show', { label: 'burn_logs' }), null);
  assert.equal(await app.host('window.focus', { label: 'burn_logs' }), null);
});

test('anything outside the wire format is refused with an error', async () => {
  await app.switchToLabel('main');
  const cases = [
    [{ kind: 'host', op: 'shell.open', args: { path: 'https://example.invalid' } }, /shell\.open is not permitted/],
    [{ kind: 'host', op: 'process.exit' }, /not permitted/],
    [{ kind: 'host', op: 'window.toggleDevtools' }, /not permitted/],
    [{ kind: 'host' }, /op/],
    [{ kind: 'fs', path: '/etc/passwd' }, /unsupported/],
    [{ cmd: 'get_app_version' }, /unsupported/],
    ['get_app_version', /unsupported/],
    [{ kind: 'invoke', cmd: 'Get_App_Version' }, /^command Get_App_Version not found$/],
    [{ kind: 'invoke', cmd: 'get_app_version', args: [1] }, /args must be an object/],
    [{ kind: 'host', op: 'path.join', args: { parts: ['a', 3] } }, /parts/],
  ];
  for (const [message, error] of cases) {
    const answer = await app.post(message);
    assert.equal(answer.ok, false, JSON.stringify(message));
    assert.match(answer.error, error, JSON.stringify(message));
  }
  assert.equal(await app.host('path.join', { parts: ['/tmp/images', 'boot.img'] }), '/tmp/images/boot.img');
});

test('events reach only the windows listening for them, in emission order', async () => {
  await app.switchToLabel('burn_logs');
  await app.recordEvents('ping');
  await app.switchToLabel('main');
  await app.recordEvents('ping');

  for (let i = 0; i < 50; i++) await app.fire({ kind: 'host', op: 'event.emit', args: { event: 'ping', payload: i } });
  await app.host('event.emit', { event: 'ping', payload: 'to logs', target: 'burn_logs' });
  await app.host('event.emit', { event: 'not-listened', payload: 1 });

  const pings = async () => (await app.recordedEvents()).filter((e) => e.name === 'ping').map((e) => e.payload);
  const expected = Array.from({ length: 50 }, (_, i) => i);
  assert.deepEqual(await waitFor(async () => ((await pings()).length >= 50 ? pings() : null), 5000, 'main events'), expected);

  await app.switchToLabel('burn_logs');
  const logs = await waitFor(async () => ((await pings()).length >= 51 ? pings() : null), 5000, 'logs events');
  assert.deepEqual(logs, [...expected, 'to logs']);
  assert.equal((await app.recordedEvents()).some((e) => e.name === 'not-listened'), false);

  // After unlisten nothing more arrives, and nothing was kept for it.
  await app.host('event.unlisten', { event: 'ping' });
  await app.host('event.emit', { event: 'ping', payload: 'late' });
  await sleep(300);
  assert.equal((await pings()).includes('late'), false);
});

test('event payloads reach the page exactly as emitted, whatever characters they hold', async () => {
  await app.switchToLabel('main');
  await app.recordEvents('exact');
  const payloads = [
    "it's a 'quoted' \\ back\\slash and \"double\" quotes",
    'line\nbreak\r\ttab \u2028\u2029 </script><!-- ${x} `tick`',
    '中文 ✓ 😀 \u0000 nul',
    { nested: ["'", '\\', { deeper: null }], number: -1.5e300, yes: true },
    [],
    null,
  ];
  for (const payload of payloads) await app.fire({ kind: 'host', op: 'event.emit', args: { event: 'exact', payload } });
  const got = async () => (await app.recordedEvents()).filter((e) => e.name === 'exact').map((e) => e.payload);
  assert.deepEqual(await waitFor(async () => ((await got()).length >= payloads.length ? got() : null), 5000, 'the events'), payloads);
});

test('a close request is held back while the page listens for it, and closes the window otherwise', async () => {
  // The interface's progress page handles its own close request; this window shows the
  // main page, which does not.
  await app.switchToLabel('main');
  await app.host('window.create', { label: 'holder', url: '/', title: 'Holder' });
  await app.switchToLabel('holder');
  await app.recordEvents('window:close-requested');
  app.wmClose('Holder');
  await waitFor(
    async () => (await app.recordedEvents()).some((e) => e.name === 'window:close-requested'),
    5000,
    'the close request event',
  );
  await sleep(300);
  assert.ok(app.windows().some((w) => w.title === 'Holder'), 'the window closed although the page listens');
  assert.equal(await app.host('window.exists', { label: 'holder' }), true);
  const requests = (await app.recordedEvents()).filter((e) => e.name === 'window:close-requested');
  assert.deepEqual(requests, [{ name: 'window:close-requested', payload: null }]);

  // The page stops listening: the frame's close button closes the window.
  await app.host('event.unlisten', { event: 'window:close-requested' });
  app.wmClose('Holder');
  await waitFor(() => !app.windows().some((w) => w.title === 'Holder'), 5000, 'the window to close');
  await app.switchToLabel('main');
  assert.equal(await app.host('window.exists', { label: 'holder' }), false);
  assert.equal(app.exitCode(), null, 'the application ended with a window still open');

  // window.close closes at once, whoever listens.
  await app.host('window.close', { label: 'burn_logs' });
  await waitFor(async () => !(await app.host('window.exists', { label: 'burn_logs' })), 5000, 'burn_logs to close');
});

test('a window closed by the interface disappears and its label can be used again', async () => {
  await app.switchToLabel('main');
  await app.host('window.create', { label: 'again', url: '/', title: 'Again' });
  await waitFor(() => app.windows().some((w) => w.title === 'Again'), 5000, 'the new window');
  // Without a size the host default is 800 x 600.
  assert.deepEqual(
    (({ width, height }) => [width, height])(app.windows().find((w) => w.title === 'Again')),
    [800, 600],
  );
  await app.host('window.close', { label: 'again' });
  await waitFor(() => !app.windows().some((w) => w.title === 'Again'), 5000, 'the window to close');
  assert.equal(await app.host('window.exists', { label: 'again' }), false);
  await app.host('window.create', { label: 'again', url: '/', title: 'Again' });
  await app.host('window.close', { label: 'again' });
});

test('navigation away from the application is refused', async () => {
  let requests = 0;
  const server = http.createServer((request, response) => {
    requests++;
    response.end('<html><body>elsewhere</body></html>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const elsewhere = `http://127.0.0.1:${server.address().port}/`;
  try {
    await app.switchToLabel('main');
    const targets = [elsewhere, 'file:///etc/hostname', 'quarn://other/index.html'];
    for (const target of targets) {
      await app.driver.executeScript('location.href = arguments[0];', target);
      await sleep(500);
      assert.equal(await app.driver.getCurrentUrl(), 'quarn://app/', target);
    }
    const link = await app.driver.executeScript(`
      const a = document.createElement('a');
      a.href = arguments[0];
      a.textContent = 'away';
      document.body.appendChild(a);
      a.click();
      a.remove();
      return window.open(arguments[0]) === null;`, elsewhere);
    assert.equal(link, true, 'window.open gave a window');
    await sleep(500);
    assert.equal(await app.driver.getCurrentUrl(), 'quarn://app/');
    assert.equal((await app.driver.getAllWindowHandles()).length, 1);
    assert.equal(requests, 0);
    // The bridge still answers the application's page.
    assert.equal(await app.invoke('get_app_version'), '1.2.0');
  } finally {
    server.close();
  }
});

test('the open dialog answers null when it is cancelled', async () => {
  await app.switchToLabel('main');
  const key = await app.fire({
    kind: 'host',
    op: 'dialog.open',
    args: { directory: true, multiple: false, filters: [{ name: 'Images', extensions: ['img'] }] },
  });
  await waitFor(() => app.windows().some((w) => w.title === 'Select Folder'), 10000, 'the folder chooser');
  assert.equal(await app.answerOf(key), null, 'answered before the dialog closed');
  app.wmClose('Select Folder');
  const answer = await waitFor(() => app.answerOf(key), 5000, 'the dialog answer');
  assert.deepEqual(answer, { ok: true, value: null });
});

test('closing the last window ends the application with exit code 0', async () => {
  await app.switchToLabel('main');
  app.wmClose('Quarn');
  assert.equal(await app.waitForExit(15000), 0);
});
