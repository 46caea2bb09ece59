// The progress window's bars keep up with a fast tool: with the simulator at 20 ms a step,
// every drawn frame shows each bar within one of its board's steps of the bar's own label.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startApp, waitFor } = require('../lib/harness');
const { openProgress, boards } = require('./progress-common');

// Percent per step of the simulator's boards 1 to 3.
const STEPS = [2, 3, 1];

// Samples every animation frame: per bar, the label's percentage and the drawn width as a
// percentage of its track. A bar is never narrower than its label's text (antd's inner
// label): below that the text's width is what should be drawn. Stops once no bar runs.
const START_SAMPLING = `
  window.__barSamples = [];
  const sample = () => {
    const rows = [...document.querySelectorAll('.logs-board')];
    window.__barSamples.push(rows.map((row) => {
      const track = row.querySelector('.ant-progress-inner').getBoundingClientRect();
      const bar = row.querySelector('.ant-progress-bg').getBoundingClientRect();
      const text = row.querySelector('.ant-progress-text');
      const glyphs = document.createRange();
      glyphs.selectNodeContents(text);
      const label = parseFloat(text.textContent);
      return {
        label,
        expected: Math.max(label, (glyphs.getBoundingClientRect().width / track.width) * 100),
        drawn: (bar.width / track.width) * 100,
        running: row.getAttribute('data-status') === 'running',
      };
    }));
    if (rows.some((row) => row.getAttribute('data-status') === 'running') || window.__barSamples.length < 5) {
      requestAnimationFrame(sample);
    } else {
      window.__barSamplingDone = true;
    }
  };
  window.__barSamplingDone = false;
  requestAnimationFrame(sample);`;

test('at 20 ms a step each bar is drawn within one step of its label while the run goes on', async () => {
  const app = await startApp({ env: { QUARN_SIM_STEP_MS: '20' } });
  try {
    await openProgress(app, 3, 'en');
    await app.driver.executeScript(START_SAMPLING);
    await app.switchToLabel('main');
    assert.equal(await app.invoke('run_quarn', { args: ['--batch_num', '3', '-l', 'usb'] }), 'quarn started successfully');
    await app.switchToLabel('burn_logs');
    await waitFor(() => app.driver.executeScript('return window.__barSamplingDone;'), 20000, 'the end of the run');
    assert.deepEqual((await boards(app)).map((b) => b.bar), ['100%', '100%', '100%']);

    const samples = await app.driver.executeScript('return window.__barSamples;');
    const moving = samples.filter((frame) => frame.some((bar) => bar.running && bar.label > 1 && bar.label < 100));
    assert.ok(moving.length >= 10, `frames drawn while the boards move: ${moving.length}`);
    const worst = STEPS.map(() => ({ lag: 0, label: 0, drawn: 0 }));
    for (const frame of moving) {
      frame.forEach((bar, i) => {
        const lag = Math.abs(bar.expected - bar.drawn);
        if (lag > worst[i].lag) worst[i] = { lag, label: bar.label, drawn: Math.round(bar.drawn) };
      });
    }
    // The label is rounded to a whole percent: one more percent of leeway.
    worst.forEach((w, i) =>
      assert.ok(w.lag <= STEPS[i] + 1,
        `board ${i + 1} (${STEPS[i]} % a step) was drawn at ${w.drawn} % while its label said ${w.label} %`));
  } finally {
    await app.stop();
  }
});
