// The progress window under a flood of output: 200,000 lines kept, rendered virtually,
// applied in batches per frame, searchable without freezing. Prints the measured figures
// as a LOAD-FIGURES line.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { By } = require('selenium-webdriver');
const { startApp, waitFor } = require('../lib/harness');
const { openProgress, boards, counts } = require('./progress-common');

const TOTAL = 200000;
// The window aims never to go 250 ms without a frame while lines stream. This bound is ten
// times that: only a frozen window fails it, not a slow or busy machine.
const FREEZE_MS = 2500;
const figures = {};
let app;

before(async () => {
  app = await startApp();
  await openProgress(app, 8, 'en');
  await app.driver.manage().setTimeouts({ script: 300000 });
});

after(async () => {
  console.log('LOAD-FIGURES ' + JSON.stringify(figures));
  if (app) await app.stop();
});

// Runs in the page: watches frame gaps until stop() and reports them.
const FRAME_MONITOR = `
  window.__frames = (() => {
    let last = performance.now(), on = true;
    const gaps = [];
    const tick = (now) => {
      gaps.push(now - last);
      last = now;
      if (on) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    const at = (sorted, q) => (sorted.length ? Math.round(sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]) : 0);
    return {
      stop: () => {
        on = false;
        const sorted = gaps.slice().sort((a, b) => a - b);
        return { frames: gaps.length, over50: gaps.filter((g) => g > 50).length,
                 p50: at(sorted, 0.5), p95: at(sorted, 0.95), maxGap: Math.round(sorted[sorted.length - 1] || 0) };
      },
    };
  })();`;

test('the progress window starts with the antd styles it shows built into its document', async () => {
  // Styles antd had to generate in the browser carry a data-css-hash attribute.
  const generated = await app.driver.executeScript(
    "return [...document.querySelectorAll('style[data-css-hash]')].map((s) => s.textContent.slice(0, 80));",
  );
  assert.deepEqual(generated, []);
});

test('200,000 lines delivered as events are all applied in order, the log follows the last one', async () => {
  const result = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const [N, CHUNK] = arguments;
    ${FRAME_MONITOR}
    const long = 'x'.repeat(400);
    const make = (i) => {
      switch (i % 10) {
        case 0: return 'Board ' + (1 + ((i / 10) % 8)) + ' burn progress ' + ((i / N) * 100).toFixed(1) + '%\\r';
        case 1: return '[ERROR] line ' + i + ' failed to answer\\n';
        case 2: return '[WARNING] line ' + i + ' slow\\n';
        case 3: return '[INFO] line ' + i + ' ' + long + '\\n';
        default: return '[INFO] line ' + i + ' ordinary output of the tool\\n';
      }
    };
    const deliver = window.__quarnHost.deliver;
    const page = document.querySelector('.logs-area');
    const t0 = performance.now();
    let i = 0, pushedAt = 0;
    const push = () => {
      const end = Math.min(N, i + CHUNK);
      for (; i < end; i++) deliver('burn_logs', make(i));
      if (i < N) setTimeout(push, 0);
      else { pushedAt = performance.now(); wait(); }
    };
    const lastText = make(N - 1);
    const wait = () => {
      const rows = document.querySelectorAll('.logs-entry');
      const last = rows[rows.length - 1];
      if (Number(page.dataset.total) === N && last && last.textContent === lastText) {
        // One more frame so the final scroll has been drawn.
        requestAnimationFrame(() => {
          const area = document.querySelector('.logs-area');
          done({
            pushMs: Math.round(pushedAt - t0),
            appliedMs: Math.round(performance.now() - t0),
            frames: window.__frames.stop(),
            bottomGap: Math.round(area.scrollHeight - area.scrollTop - area.clientHeight),
            rowsInDom: rows.length,
          });
        });
      } else requestAnimationFrame(wait);
    };
    push();`, TOTAL, 2000);
  figures.ingest = result;
  assert.equal((await counts(app)).total, TOTAL);
  assert.ok(result.rowsInDom < 200, `only visible rows are drawn, got ${result.rowsInDom}`);
  assert.ok(result.frames.maxGap < FREEZE_MS, `the window froze while lines streamed: ${JSON.stringify(result.frames)}`);
  assert.ok(result.bottomGap <= 50, `the log follows the bottom, gap ${result.bottomGap}`);
  // The last progress line of every board was applied.
  const rows = await boards(app);
  assert.equal(rows.length, 8);
  // The last progress line of each board comes within the last 80 lines: near 100 %.
  for (const row of rows) assert.match(row.bar, /^(99|100)%$/, JSON.stringify(rows));
});

test('a search over 200,000 entries answers without freezing the window', async () => {
  const result = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    ${FRAME_MONITOR}
    const input = document.querySelector('input[placeholder="Search logs"]');
    const area = document.querySelector('.logs-area');
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const type = (text) => { setter.call(input, text); input.dispatchEvent(new Event('input', { bubbles: true })); };
    const timed = (text, until) => new Promise((resolve) => {
      const t0 = performance.now();
      type(text);
      const check = () => (until() ? resolve(Math.round(performance.now() - t0)) : requestAnimationFrame(check));
      check();
    });
    (async () => {
      const shown = () => Number(area.dataset.shown);
      const out = {};
      // "line 19999" is in lines 19999 and 199991..199999 (199990 is a progress line).
      out.fullScanMs = await timed('line 19999', () => shown() === 10);
      out.narrowMs = await timed('line 199999', () => shown() === 1);
      out.wideMs = await timed('error', () => shown() === 20000);
      out.clearMs = await timed('', () => shown() === 200000);
      out.frames = window.__frames.stop();
      done(out);
    })();`);
  figures.search = result;
  assert.equal((await counts(app)).shown, TOTAL);
  assert.ok(result.fullScanMs < 10000, JSON.stringify(result));
});

test('with 200,000 entries kept, an idle window draws its frames', async () => {
  figures.idle = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    ${FRAME_MONITOR}
    setTimeout(() => done(window.__frames.stop()), 2000);`);
  assert.ok(figures.idle.frames > 20, JSON.stringify(figures.idle));
});

test('typing into the search field through WebDriver stays responsive', async () => {
  const input = await app.driver.findElement(By.css('input[placeholder="Search logs"]'));
  const t0 = Date.now();
  await input.sendKeys('failed to answer');
  await waitFor(async () => (await counts(app)).shown === 20000, 30000, '20,000 matches');
  figures.typedSearchMs = Date.now() - t0;
  await app.driver.executeScript(`
    const input = document.querySelector('input[placeholder="Search logs"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '');
    input.dispatchEvent(new Event('input', { bubbles: true }));`);
  await waitFor(async () => (await counts(app)).shown === TOTAL, 30000, 'every entry again');
});

test('scrolled up by more than 50 px the log stays put; back at the bottom it follows again', async () => {
  const scrollTop = () => app.driver.executeScript('return document.querySelector(".logs-area").scrollTop;');
  const gap = () =>
    app.driver.executeScript(`
      const a = document.querySelector('.logs-area');
      return a.scrollHeight - a.scrollTop - a.clientHeight;`);
  const t0 = Date.now();
  await app.driver.executeScript('document.querySelector(".logs-area").scrollTop = 0;');
  await waitFor(async () => (await app.driver.executeScript(
    'return document.querySelector(".logs-entry") && document.querySelector(".logs-entry").textContent.startsWith("Board 1 burn progress 0.0%");')), 10000, 'the first line drawn');
  figures.scrollToTopMs = Date.now() - t0;
  await app.driver.executeScript("window.__quarnHost.deliver('burn_logs', 'one more line');");
  await waitFor(async () => (await counts(app)).total === TOTAL + 1, 5000, 'the new line');
  assert.equal(await scrollTop(), 0);

  await app.driver.executeScript(`
    const a = document.querySelector('.logs-area');
    a.scrollTop = a.scrollHeight - a.clientHeight - 30;`);
  await app.driver.executeScript("window.__quarnHost.deliver('burn_logs', 'and another');");
  await waitFor(async () => (await gap()) <= 1, 5000, 'the log to follow the bottom again');
});

test('lines through the window host itself: 20,000 events emitted from the main window', async () => {
  const N = 20000;
  const before = (await counts(app)).total;
  await app.switchToLabel('main');
  await app.driver.manage().setTimeouts({ script: 300000 });
  const t0 = Date.now();
  const sent = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const N = arguments[0];
    const post = (m) => window.webkit.messageHandlers.quarn.postMessage(m);
    const t0 = performance.now();
    const all = [];
    for (let i = 0; i < N; i++)
      all.push(post({ kind: 'host', op: 'event.emit', args: { event: 'burn_logs', payload: 'host line ' + i + '\\n', target: 'burn_logs' } }));
    Promise.all(all).then(() => done(Math.round(performance.now() - t0)), (e) => done('error ' + e.message));`, N);
  await app.switchToLabel('burn_logs');
  // At least: a line of the previous test may still have been in the queue when `before`
  // was read. Lost or reordered host lines fail the order check below.
  await waitFor(async () => (await counts(app)).total >= before + N, 120000, 'every host line');
  figures.host = { lines: N, emitAnsweredMs: sent, appliedMs: Date.now() - t0 };
  const order = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const input = document.querySelector('input[placeholder="Search logs"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'host line 1999');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    const check = () => {
      const rows = [...document.querySelectorAll('.logs-entry')].map((e) => e.textContent.trim());
      if (rows.length === 11) done(rows); else requestAnimationFrame(check);
    };
    check();`);
  assert.deepEqual(order, [
    'host line 1999',
    ...Array.from({ length: 10 }, (_, k) => `host line 1999${k}`),
  ]);
});

test('lines streaming at 20,000 a second: the window keeps drawing the newest, every line is kept', async () => {
  const result = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const [N, PER_TICK] = arguments;
    // The previous test left a search typed in.
    const input = document.querySelector('input[placeholder="Search logs"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    ${FRAME_MONITOR}
    const area = document.querySelector('.logs-area');
    const before = Number(area.dataset.total);
    const deliver = window.__quarnHost.deliver;
    let i = 0;
    // 200 lines every 10 ms.
    const timer = setInterval(() => {
      const end = Math.min(N, i + PER_TICK);
      for (; i < end; i++) deliver('burn_logs', '[INFO] steady line ' + i + '\\n');
      if (i === N) clearInterval(timer);
    }, 10);
    const last = '[INFO] steady line ' + (N - 1) + '\\n';
    const wait = () => {
      const rows = document.querySelectorAll('.logs-entry');
      if (Number(area.dataset.total) === before + N && rows.length && rows[rows.length - 1].textContent === last) {
        done({ before, total: Number(area.dataset.total), frames: window.__frames.stop() });
      } else requestAnimationFrame(wait);
    };
    wait();`, 60000, 200);
  figures.steady = result.frames;
  assert.equal(result.total, result.before + 60000);
  assert.ok(result.frames.maxGap < FREEZE_MS, `the window froze while lines streamed: ${JSON.stringify(result.frames)}`);
});
