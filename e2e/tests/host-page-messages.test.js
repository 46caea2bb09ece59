// What a page can post that the interface never would: very large, very deep and ill-formed
// messages, and a burst of ten thousand. Each gets an answer or an error, nothing crashes,
// and the application answers afterwards.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { startApp } = require('../lib/harness');

let app;

before(async () => {
  app = await startApp();
  await app.switchToLabel('main');
  await app.driver.manage().setTimeouts({ script: 120000 });
});

after(async () => {
  if (app) await app.stop();
});

// Builds the message in the page (WebDriver could not carry it) from `recipe`, the body
// of a function of `kind` ('invoke' template) returning the message; posts it and
// resolves {ok, value} or {ok: false, error}, also when posting itself throws.
async function postBuilt(recipe, ...args) {
  return app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const build = new Function('args', ${JSON.stringify(recipe)});
     let message;
     try { message = build(Array.from(arguments).slice(0, -1)); } catch (e) { done({ ok: false, error: 'build: ' + e.message }); return; }
     let pending;
     try { pending = window.webkit.messageHandlers.quarn.postMessage(message); } catch (e) { done({ ok: false, error: 'post: ' + String(e && e.message) }); return; }
     message = null;
     pending.then(
       (text) => done({ ok: true, value: JSON.parse(text) }),
       (e) => done({ ok: false, error: String(e && e.message) }));`,
    ...args,
  );
}

async function stillAnswers() {
  assert.equal(await app.invoke('get_app_version'), '1.2.0');
  assert.equal(await app.host('window.current'), 'main');
  assert.equal(app.exitCode(), null, 'the application ended');
}

test('a 64 MiB page message is carried and answered; one above 128 MiB is refused with the bound', async () => {
  const padded = `const pad = 'x'.repeat(args[0] * 1024 * 1024);
    return { kind: 'invoke', cmd: 'get_app_version', args: { pad } };`;
  assert.deepEqual(await postBuilt(padded, 64), { ok: true, value: '1.2.0' });

  const refused = await postBuilt(padded, 129);
  assert.equal(refused.ok, false);
  assert.match(refused.error, /^unsupported message: larger than 128 MiB \(\d+ bytes\)$/);
  await stillAnswers();
});

test('deeply nested page messages are refused, never parsed into a stack overflow', async () => {
  const nested = `let inner = 1;
    for (let i = 0; i < args[0]; i++) inner = [inner];
    return { kind: 'host', op: 'event.emit', args: { event: 'deep', payload: inner } };`;
  // The message and its args are two levels: 510 arrays inside make 512, the bound.
  assert.deepEqual(await postBuilt(nested, 510), { ok: true, value: null });
  for (const depth of [511, 1000, 10000]) {
    const answer = await postBuilt(nested, depth);
    assert.equal(answer.ok, false, `depth ${depth} was accepted`);
    assert.match(answer.error, /^unsupported message: nesting deeper than 512 levels at line 1, column \d+$/);
  }
  // Deeper than the page itself can write as JSON: refused before it leaves the page.
  const deepest = await postBuilt(nested, 100000);
  assert.equal(deepest.ok, false);
  assert.match(deepest.error, /^unsupported message: /);
  await stillAnswers();
});

test('a page message that is not an object is refused', async () => {
  const cases = ['return 42;', "return 'get_app_version';", 'return null;', 'return [1, 2];', 'return true;', 'return undefined;'];
  for (const recipe of cases) {
    assert.deepEqual(await postBuilt(recipe), { ok: false, error: 'unsupported message: not an object' }, recipe);
  }
  // Messages travel as JSON: what JSON leaves out is left out, what it cannot write is refused.
  assert.deepEqual(await postBuilt('return { kind: "invoke", cmd: "get_app_version", args: { f() {} } };'), {
    ok: true,
    value: '1.2.0',
  });
  for (const recipe of [
    'const m = { kind: "invoke", cmd: "get_app_version" }; m.args = { m }; return m;',
    'return { kind: "invoke", cmd: "get_app_version", args: { n: 10n } };',
  ]) {
    const answer = await postBuilt(recipe);
    assert.equal(answer.ok, false, recipe);
    assert.match(answer.error, /^unsupported message: /, recipe);
  }
  await stillAnswers();
});

test('a burst of 10,000 invocations from one page gets 10,000 answers', async () => {
  const tally = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const post = (m) => window.webkit.messageHandlers.quarn.postMessage(m);
    const kinds = [
      { kind: 'invoke', cmd: 'get_app_version' },
      { kind: 'invoke', cmd: 'load_language' },
      { kind: 'invoke', cmd: 'no_such_command' },
      { kind: 'host', op: 'window.current' },
    ];
    const sent = [];
    for (let i = 0; i < 10000; i++) sent.push(post(kinds[i % kinds.length]));
    Promise.allSettled(sent).then((results) => {
      const tally = {};
      results.forEach((r, i) => {
        const key = (kinds[i % kinds.length].cmd || kinds[i % kinds.length].op) + ' ' +
          (r.status === 'fulfilled' ? r.value : 'error ' + r.reason.message);
        tally[key] = (tally[key] || 0) + 1;
      });
      done(tally);
    });`);
  assert.deepEqual(tally, {
    'get_app_version "1.2.0"': 2500,
    // No language file in a fresh profile: the default.
    'load_language "en"': 2500,
    'no_such_command error command no_such_command not found': 2500,
    'window.current "main"': 2500,
  });
  await stillAnswers();
});
